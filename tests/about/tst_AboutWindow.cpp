// The about window: hidden until shown, the text typed piece by piece on
// every showing, and never two of it.
#include "AboutWindow.h"

#include "AboutSettings.h"
#include "AboutText.h"
#include "AboutWindowStep.h"
#include "TestPalettes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Lets a list of pieces be a column of a test table, whose cells QTest stores by meta type.
Q_DECLARE_METATYPE(std::vector<std::string>)

using namespace zarvent::about;

namespace {

// Ticks the typing timer by hand until it switches itself off; returns the
// text box's text after every tick.
QStringList TypeToTheEnd(AboutWindow& window, int limit = 10000) {
  QStringList memoAfterTick;
  // The limit ends the loop if the timer never switches off; the test then fails on its tick count
  // instead of hanging. Nothing in the loop returns to the event loop, so the timer's own timeouts
  // add no ticks between these.
  while (window.TypingTimer()->isActive() && memoAfterTick.size() < limit) {
    window.TypeNextPiece();
    memoAfterTick << window.TextEdit()->toPlainText();
  }
  return memoAfterTick;
}

}  // namespace

// Tests of the typing build a window of their own on the stack and tick it by hand. Tests of
// showing go through the free functions, which share one window across calls.
class AboutWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs this after each test function and each data row, even a failed one, so the shared
  // window cannot leak into the next test. It also runs where no shared window was made.
  void cleanup() { DestroyAboutWindow(); }

  void createdHiddenWithItsCaptionAndNoTyping() {
    AboutWindow window;
    QVERIFY(!window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("[关于]-欢迎使用Zarvent软件"));
    QCOMPARE(window.WelcomeEdit()->text(), QStringLiteral("欢迎使用Zarvent软件"));
    QCOMPARE(window.size(), QSize(350, 250));
    QCOMPARE(window.TypingTimer()->interval(), 100);
    QVERIFY(!window.TypingTimer()->isActive());
    // -1 stands for nothing typed yet; after a tick the index is that of the piece just typed.
    QCOMPARE(window.PieceIndex(), -1);
    QCOMPARE(window.PieceCount(), static_cast<int>(AboutPieces().size()));
    QVERIFY2(!window.Picture()->pixmap().isNull(), "the about picture is compiled in");
  }

  // The window is compared in two forms: TypedText() keeps the "\r\n" of the pieces, while the
  // text box gives back a plain "\n" for each line break.
  void typesTheWholeTextOnePiecePerTick() {
    AboutWindow window;
    window.show();
    QVERIFY(window.TypingTimer()->isActive());
    QCOMPARE(window.TextEdit()->toPlainText(), QString());

    const QStringList ticks = TypeToTheEnd(window);
    // One tick per piece, and one more that switches the timer off.
    QCOMPARE(ticks.size(), window.PieceCount() + 1);
    QVERIFY(!window.TypingTimer()->isActive());
    QCOMPARE(window.PieceIndex(), -1);

    std::string all;
    for (const auto& piece : AboutPieces()) all += piece;
    QCOMPARE(window.TypedText(), all);
    const QString shown =
        QString::fromStdString(all).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(ticks.last(), shown);
    QCOMPARE(ticks.at(ticks.size() - 2), shown);  // the stopping tick adds nothing
    QCOMPARE(ticks.first(), QStringLiteral("修"));
  }

  // The last character of the address and the line break are one piece. So the first tick that
  // shows the whole address already shows the break, and the tick before it lacks just that last
  // character.
  void webAddressEndsWithItsLineBreakInOneTick() {
    AboutWindow window;
    window.show();
    const QStringList ticks = TypeToTheEnd(window);
    const QString web =
        QString::fromUtf8(kWebAddress.data(), static_cast<qsizetype>(kWebAddress.size()));
    const QString line3 = QStringLiteral("Zarvent官网:") + web;
    qsizetype first = -1;
    for (qsizetype i = 0; i < ticks.size(); ++i)
      if (ticks[i].contains(line3)) {
        first = i;
        break;
      }
    // Fails both when the line was not found (-1) and when it came at tick 0, so that ticks[first
    // - 1] below is valid.
    QVERIFY(first > 0);
    QVERIFY2(ticks[first].endsWith(line3 + QLatin1Char('\n')), qPrintable(ticks[first]));
    QVERIFY(ticks[first - 1].endsWith(line3.chopped(1)));
  }

  // Tick counts and end text for texts of different shapes.
  void ticks_data() {
    QTest::addColumn<std::vector<std::string>>("pieces");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("memo");

    using Pieces = std::vector<std::string>;
    // The expected count is the number of pieces plus the stopping tick: "a", "b", stop makes 3.
    // An empty piece counts like any other.
    QTest::newRow("two pieces") << Pieces{"a", "b"} << 3 << QStringLiteral("ab");
    QTest::newRow("empty piece costs a tick") << Pieces{"a", "b", ""} << 4 << QStringLiteral("ab");
    QTest::newRow("a comma is a piece") << Pieces{"a", ",", "b"} << 4 << QStringLiteral("a,b");
    // The first tick finds nothing to type and stops the timer, so the tick list still has one
    // entry for last() to read.
    QTest::newRow("no pieces") << Pieces{} << 1 << QString();
    QTest::newRow("line break piece") << Pieces{"a", "\r\n", "b"} << 4 << QStringLiteral("a\nb");
  }

  void ticks() {
    QFETCH(std::vector<std::string>, pieces);
    QFETCH(int, ticks);
    QFETCH(QString, memo);
    AboutWindow window(nullptr, pieces);
    window.show();
    const QStringList after = TypeToTheEnd(window);
    QCOMPARE(after.size(), ticks);
    QCOMPARE(after.last(), memo);
  }

  void closeStopsAndShowStartsOverFromAnEmptyMemo() {
    AboutWindow window;
    window.show();
    // Each of these pieces is one character, so five ticks give the four characters of the label
    // and its colon.
    for (int i = 0; i < 5; ++i) window.TypeNextPiece();
    QCOMPARE(window.TextEdit()->toPlainText(), QStringLiteral("修改日期:"));

    // Closing resets the timer and the index but leaves the text; it is the next show that empties
    // the text box.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QVERIFY(!window.TypingTimer()->isActive());
    QCOMPARE(window.PieceIndex(), -1);
    QCOMPARE(window.TextEdit()->toPlainText(), QStringLiteral("修改日期:"));  // kept while hidden

    window.show();
    QVERIFY(window.TypingTimer()->isActive());
    QCOMPARE(window.PieceIndex(), -1);
    QCOMPARE(window.TextEdit()->toPlainText(), QString());
    window.TypeNextPiece();
    QCOMPARE(window.TextEdit()->toPlainText(), QStringLiteral("修"));
    // One piece is already typed, so PieceCount() - 1 pieces and the stopping tick remain, which
    // is PieceCount() again.
    QCOMPARE(TypeToTheEnd(window).size(), window.PieceCount());
  }

  void showingAVisibleWindowDoesNotRestart() {
    ShowAboutWindow();
    AboutWindow* window = ExistingAboutWindow();
    QVERIFY(window);
    // Three ticks put the index at 2. A restart by the second ShowAboutWindow() would set it back
    // to -1 and empty the text.
    for (int i = 0; i < 3; ++i) window->TypeNextPiece();
    ShowAboutWindow();
    QCOMPARE(ExistingAboutWindow(), window);
    QCOMPARE(window->PieceIndex(), 2);
    QCOMPARE(window->TextEdit()->toPlainText(), QStringLiteral("修改日"));
  }

  void neverTwoAboutWindows() {
    QVERIFY(!ExistingAboutWindow());
    AboutWindow* created = CreateAboutWindow();
    QVERIFY(created);
    QVERIFY(!created->isVisible());
    QCOMPARE(CreateAboutWindow(), created);
    ShowAboutWindow();
    QCOMPARE(ExistingAboutWindow(), created);
    QVERIFY(created->isVisible());
    // Counts the windows Qt itself knows, since a second one would not show in the pointer that
    // ExistingAboutWindow() returns.
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      windows += qobject_cast<AboutWindow*>(w) != nullptr;
    QCOMPARE(windows, 1);

    // After destruction a new window must be made on demand. Its pointer is not compared with the
    // old one, because the new object may get the same address.
    DestroyAboutWindow();
    QVERIFY(!ExistingAboutWindow());
    ShowAboutWindow();
    QVERIFY(ExistingAboutWindow());
    QVERIFY(ExistingAboutWindow()->isVisible());
  }

  // The main window hides itself in the tray; closing the about box then must
  // not count as closing the program's last window.
  void closingItWhileTheMainWindowHidesDoesNotEndTheProgram() {
    QWidget mainWindow;
    mainWindow.show();
    ShowAboutWindow();
    mainWindow.hide();
    // Attached after the main window is hidden, so only signals from closing the about window are
    // counted.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QVERIFY(ExistingAboutWindow()->close());
    QCOMPARE(lastClosed.count(), 0);
  }

  void textReadableInLightAndDarkPalettes_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << zarvent::testing::LightPalette();
    QTest::newRow("dark") << zarvent::testing::DarkPalette();
  }

  // The typed text in the frame colour where that reads on the memo's
  // background (a light palette, as always), else in the palette's text colour.
  void textReadableInLightAndDarkPalettes() {
    QFETCH(QPalette, palette);
    const QPalette before = QApplication::palette();
    // The application palette is changed just while the window is built, so the window has to take
    // its colours in its constructor. It is put back before the first check, as a failing check
    // returns from the function at once.
    QApplication::setPalette(palette);
    AboutWindow window;
    QApplication::setPalette(before);
    const QPalette memo = window.TextEdit()->palette();
    // The plain difference of the two luminances, not a ratio; equal colours give 0 and either one
    // may be the lighter.
    const double contrast = std::abs(zarvent::ui::RelativeLuminance(memo.color(QPalette::Text)) -
                                     zarvent::ui::RelativeLuminance(memo.color(QPalette::Base)));
    QVERIFY2(contrast >= 0.4, qPrintable(QString::number(contrast)));
    // For a dark base only the contrast is required, as the frame colour may not be readable
    // there.
    if (!zarvent::ui::IsDark(palette.color(QPalette::Base)))
      QCOMPARE(memo.color(QPalette::Text), memo.color(QPalette::Shadow));
  }
};

QTEST_MAIN(AboutWindowTest)
#include "tst_AboutWindow.moc"
