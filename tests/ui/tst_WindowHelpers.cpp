// What the windows share: the box text's line breaks, the window font, and a
// window centred on its first showing only.
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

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
