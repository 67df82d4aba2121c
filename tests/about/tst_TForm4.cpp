/*
 * Drives the about form through its public timer, memo and piece index, calling Timer1Timer() by
 * hand instead of waiting for the interval. A show starts the typing from an empty memo, each tick
 * adds one piece, and a last tick stops the timer and sets the index back to -1. Tests of the
 * single shared form use the free functions for creating, showing and destroying it, and cleanup()
 * removes it between tests.
 */
#include "AboutSettings.h"
#include "AboutText.h"
#include "AboutWindowStep.h"
#include "TForm4.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

// QFETCH reads the pieces column back as this type, which needs the declaration.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Ticks the typing timer by hand until it switches itself off; returns the
// memo's text after every tick.
QStringList TypeToTheEnd(TForm4& form, int limit = 10000) {
  QStringList memoAfterTick;
  // A timer that never stops ends the loop at the limit, and the tick count then fails the test.
  while (form.Timer1->isActive() && memoAfterTick.size() < limit) {
    form.Timer1Timer();
    memoAfterTick << form.Memo1->toPlainText();
  }
  return memoAfterTick;
}

}  // namespace

class TForm4Test : public QObject {
  Q_OBJECT

 private slots:
  // Runs after failed tests too; without it neverTwoAboutWindows could find a form left by an
  // earlier test.
  void cleanup() { DestroyAboutWindow(); }

  void createdHiddenWithItsCaptionAndNoTyping() {
    TForm4 form;
    QVERIFY(!form.isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("[关于]-欢迎使用Zarvent软件"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("欢迎使用Zarvent软件"));
    QCOMPARE(form.size(), QSize(350, 250));
    QCOMPARE(form.Timer1->interval(), 100);
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.PieceIndex, -1);
    // The index of the last piece, not the count, so the tick counts below add to it.
    QCOMPARE(form.LastPieceIndex, static_cast<int>(AboutPieces().size()) - 1);
    QVERIFY2(!form.Image1->pixmap().isNull(), "the about picture is compiled in");
  }

  void typesTheWholeTextOnePiecePerTick() {
    TForm4 form;
    form.show();
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.Memo1->toPlainText(), QString());

    const QStringList ticks = TypeToTheEnd(form);
    // One tick per piece, and one more that switches the timer off.
    QCOMPARE(ticks.size(), form.LastPieceIndex + 2);
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.PieceIndex, -1);

    std::string all;
    for (const auto& piece : AboutPieces()) all += piece;
    QCOMPARE(form.typedText(), all);
    // The memo returns "\n" for every line break, while typedText() above is compared with the
    // "\r\n" kept.
    const QString shown =
        QString::fromStdString(all).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(ticks.last(), shown);
    QCOMPARE(ticks.at(ticks.size() - 2), shown);  // the stopping tick adds nothing
    QCOMPARE(ticks.first(), QStringLiteral("修"));
  }

  void webAddressEndsWithItsLineBreakInOneTick() {
    TForm4 form;
    form.show();
    const QStringList ticks = TypeToTheEnd(form);
    const QString web =
        QString::fromUtf8(kWebAddress.data(), static_cast<qsizetype>(kWebAddress.size()));
    const QString line3 = QStringLiteral("Zarvent官网:") + web;
    qsizetype first = -1;
    for (qsizetype i = 0; i < ticks.size(); ++i)
      if (ticks[i].contains(line3)) {
        first = i;
        break;
      }
    // Guards the look at the tick before: first is -1 if the line never appeared, and 0 would have
    // no tick before it.
    QVERIFY(first > 0);
    QVERIFY2(ticks[first].endsWith(line3 + QLatin1Char('\n')), qPrintable(ticks[first]));
    // One tick earlier the address lacks its last character, which proves that this character and
    // the line break arrive together.
    QVERIFY(ticks[first - 1].endsWith(line3.chopped(1)));
  }

  // Tick counts and end text for texts of different shapes.
  void ticks_data() {
    QTest::addColumn<std::vector<std::string>>("pieces");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("memo");

    using Pieces = std::vector<std::string>;
    QTest::newRow("two pieces") << Pieces{"a", "b"} << 3 << QStringLiteral("ab");
    QTest::newRow("empty piece costs a tick") << Pieces{"a", "b", ""} << 4 << QStringLiteral("ab");
    QTest::newRow("a comma is a piece") << Pieces{"a", ",", "b"} << 4 << QStringLiteral("a,b");
    // With nothing to type, the first tick is already the stopping one.
    QTest::newRow("no pieces") << Pieces{} << 1 << QString();
    QTest::newRow("line break piece") << Pieces{"a", "\r\n", "b"} << 4 << QStringLiteral("a\nb");
  }

  void ticks() {
    QFETCH(std::vector<std::string>, pieces);
    QFETCH(int, ticks);
    QFETCH(QString, memo);
    TForm4 form(nullptr, pieces);
    form.show();
    const QStringList after = TypeToTheEnd(form);
    QCOMPARE(after.size(), ticks);
    QCOMPARE(after.last(), memo);
  }

  void closeStopsAndShowStartsOverFromAnEmptyMemo() {
    TForm4 form;
    form.show();
    for (int i = 0; i < 5; ++i) form.Timer1Timer();
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("修改日期:"));

    // Closing in the middle of the text must act like the end of it: timer off and index at -1,
    // but with the memo left as it was.
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.PieceIndex, -1);
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("修改日期:"));  // kept while hidden

    form.show();
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.PieceIndex, -1);
    QCOMPARE(form.Memo1->toPlainText(), QString());
    form.Timer1Timer();
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("修"));
    // One piece was typed by hand, so LastPieceIndex pieces and the stopping tick are left.
    QCOMPARE(TypeToTheEnd(form).size(), form.LastPieceIndex + 1);
  }

  void showingAVisibleWindowDoesNotRestart() {
    ShowAboutWindow();
    TForm4* form = AboutWindow();
    QVERIFY(form);
    for (int i = 0; i < 3; ++i) form->Timer1Timer();
    ShowAboutWindow();
    QCOMPARE(AboutWindow(), form);
    // Index 2 is the third piece; had the second show started over, it would be -1 and the memo
    // empty.
    QCOMPARE(form->PieceIndex, 2);
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("修改日"));
  }

  void neverTwoAboutWindows() {
    QVERIFY(!AboutWindow());
    TForm4* created = CreateAboutWindow();
    QVERIFY(created);
    QVERIFY(!created->isVisible());
    // A second create hands back the form that exists, still the same one after it is shown.
    QCOMPARE(CreateAboutWindow(), created);
    ShowAboutWindow();
    QCOMPARE(AboutWindow(), created);
    QVERIFY(created->isVisible());
    // Looks through Qt's own list of top-level widgets, where a stray second form would turn up
    // even if AboutWindow() did not return it.
    int forms = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) forms += qobject_cast<TForm4*>(w) != nullptr;
    QCOMPARE(forms, 1);

    DestroyAboutWindow();
    QVERIFY(!AboutWindow());
    ShowAboutWindow();
    QVERIFY(AboutWindow());
    QVERIFY(AboutWindow()->isVisible());
  }

  // The main window hides itself in the tray; closing the about box then must
  // not count as closing the program's last window.
  void closingItWhileTheMainWindowHidesDoesNotEndTheProgram() {
    QWidget mainWindow;
    mainWindow.show();
    ShowAboutWindow();
    mainWindow.hide();
    // The spy starts once the main window is hidden, leaving the about form as the window whose
    // close is watched.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QVERIFY(AboutWindow()->close());
    QCOMPARE(lastClosed.count(), 0);
  }
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TForm4Test)
#include "tst_TForm4.moc"
