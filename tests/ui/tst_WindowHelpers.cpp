// What the windows share: the box text's line breaks, tooltips that show
// outside text plain, the window font, and a window centred on its first
// showing only.
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include "PlainText.h"
#include "QtMessageBoxes.h"
#include "QtTranslation.h"
#include "WindowFont.h"
#include "WindowPlacement.h"

using namespace zarvent;

class WindowHelpersTest : public QObject {
  Q_OBJECT
 private slots:
  void displayText_data();
  void displayText();
  void plainToolTip_data();
  void plainToolTip();
  void windowFont();
  void centredOnTheFirstShowOnly();
  void qtTextsInChinese();
};

void WindowHelpersTest::displayText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shown");
  QTest::newRow("lone carriage return") << "a\rb"
                                        << "a\nb";
  QTest::newRow("CR LF") << "a\r\nb"
                         << "a\nb";
  QTest::newRow("line feed") << "a\nb"
                             << "a\nb";
  QTest::newRow("LF CR") << "a\n\rb"
                         << "a\n\nb";
  QTest::newRow("none") << "ab"
                        << "ab";
}

void WindowHelpersTest::displayText() {
  QFETCH(QString, text);
  QFETCH(QString, shown);
  QCOMPARE(ui::DisplayText(text), shown);
}

void WindowHelpersTest::plainToolTip_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("lineWidth");
  QTest::addColumn<bool>("cut");  // whether a line is too wide and goes on in the next
  QTest::newRow("empty: no tooltip") << "" << 0 << false;
  QTest::newRow("markup") << "<b>bold</b> &amp; <img src=/dev/zero> &lt;" << 0 << false;
  QTest::newRow("line feeds") << "a\n<br>\n\nc" << 0 << false;
  QTest::newRow("spaces") << "  a   b  " << 0 << false;
  QTest::newRow("fits") << "a-b.c" << 500 << false;
  QTest::newRow("wide line") << QString(300, 'm') + "\nshort" << 200 << true;
  QString faces;
  for (int i = 0; i < 100; ++i) faces += QString::fromUtf8("\xF0\x9F\x98\x80");
  QTest::newRow("surrogate pairs stay whole") << faces << 100 << true;
  QTest::newRow("combining marks stay with their letter")
      << QString::fromUtf8("e\xCC\x81").repeated(100) << 60 << true;
  QTest::newRow("a character wider than the line") << "WW" << 1 << true;
}

// The tooltip reads as rich text and shows the literal text; a line too wide
// goes on in the next in pieces that fit, each starting at a whole character.
void WindowHelpersTest::plainToolTip() {
  QFETCH(QString, text);
  QFETCH(int, lineWidth);
  QFETCH(bool, cut);
  const QString tip = ui::PlainToolTip(text, lineWidth);
  if (text.isEmpty()) {
    QVERIFY(tip.isEmpty());
    return;
  }
  QVERIFY(Qt::mightBeRichText(tip));
  QTextDocument document;
  document.setHtml(tip);
  const QString raw = document.toRawText();
  QCOMPARE(raw.contains(QChar::LineSeparator), cut);
  QString shown = QString(raw).remove(QChar::LineSeparator);
  QCOMPARE(shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n')), text);
  const QFontMetrics metrics(QToolTip::font());
  // Each line as laid out; a piece of one or two code units is a single character.
  for (const QString& line :
       raw.split(QRegularExpression(QStringLiteral("[\\x{2028}\\x{2029}]")))) {
    if (line.isEmpty()) continue;
    QVERIFY2(!line.front().isLowSurrogate() && !line.front().isMark(), qPrintable(line));
    if (lineWidth > 0 && line.size() > 2)
      QVERIFY2(metrics.horizontalAdvance(line) <= lineWidth, qPrintable(line));
  }
}

void WindowHelpersTest::windowFont() {
  const QFont font = ui::WindowFont();
  QCOMPARE(font.pixelSize(), 11);
  QCOMPARE(font.families().value(0), QStringLiteral("Tahoma"));
}

void WindowHelpersTest::centredOnTheFirstShowOnly() {
  QWidget window;
  window.resize(300, 200);
  ui::CentreOnFirstShow(window);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.frameGeometry().center(), window.screen()->availableGeometry().center());

  window.hide();
  window.move(window.pos() + QPoint(7, 5));
  const QPoint left = window.pos();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.pos(), left);
}

// Whatever the locale, Qt's standard dialogs and buttons read as the rest of
// the program does.
void WindowHelpersTest::qtTextsInChinese() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QVERIFY(ui::InstallQtChineseTranslation(*QCoreApplication::instance()));
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Save |
                           QDialogButtonBox::Cancel);
  QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
  QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
  QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QStringLiteral("x"),
                  QMessageBox::Ok);
  QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("另存为"));
}

QTEST_MAIN(WindowHelpersTest)
#include "tst_WindowHelpers.moc"
