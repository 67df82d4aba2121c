// Keys of the main window: the Enter chain through the range fields, F1 help
// from any control, and what closing does (side file, restart).
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ApplicationTitle.h"
#include "MainWindowHarness.h"
#include "ResultListView.h"

using namespace zarvent;
using namespace zarvent::testing;

// Sends keys and close requests to a real main window and checks what comes out of it. The harness
// keeps the message boxes, opened URLs and started programs in lists, so the tests read those
// lists instead of watching the desktop. Each test function builds its own MainWindowHarness, so
// nothing carries over from one data row to the next. Files a test needs are put in the harness
// folder before the window is created.
class KeyboardTest : public QObject {
  Q_OBJECT
 private slots:
  void enterChain_data();
  void enterChain();
  void helpKey_data();
  void helpKey();
  void helpFileOpened_data();
  void helpFileOpened();
  void noHelpViewerSaysHowToGetOne();
  void closeDeletesTheSideFileOnly_data();
  void closeDeletesTheSideFileOnly();
  void restartStartsTheProgramAnew();
};

namespace {

// Turns the control name of a data row into the widget. A name not listed here gives the window
// itself, so a new control needs its own line before a row can use it.
QWidget* Control(app::MainWindow& window, const QString& name) {
  if (name == "Edit_ip") return window.PrefixEdit();
  if (name == "Edit1") return window.FirstHostEdit();
  if (name == "Edit2") return window.LastHostEdit();
  if (name == "Button1") return window.QueryButton();
  if (name == "ListView1") return window.ResultList();
  return &window;
}

}  // namespace

void KeyboardTest::enterChain_data() {
  QTest::addColumn<QString>("from");
  // Keys travel through the table as plain int and are cast back to Qt::Key just before the click.
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("focusAfter");
  QTest::addColumn<QString>("box");

  QTest::newRow("Enter in Edit_ip") << "Edit_ip" << int(Qt::Key_Return) << "Edit1"
                                    << "";
  // Qt gives the keypad's Enter a key code of its own, so handling Key_Return alone would fail
  // this row.
  QTest::newRow("keypad Enter in Edit_ip") << "Edit_ip" << int(Qt::Key_Enter) << "Edit1"
                                           << "";
  QTest::newRow("Enter in Edit1") << "Edit1" << int(Qt::Key_Return) << "Edit2"
                                  << "";
  // The query command runs; with nothing typed the first check speaks.
  QTest::newRow("Enter in Edit2") << "Edit2" << int(Qt::Key_Return) << "Edit_ip"
                                  << "IP地址不能为空!";
  // Guards against a handler that moves the focus on whatever key arrives.
  QTest::newRow("other key in Edit_ip") << "Edit_ip" << int(Qt::Key_A) << "Edit_ip"
                                        << "";
}

void KeyboardTest::enterChain() {
  QFETCH(QString, from);
  QFETCH(int, key);
  QFETCH(QString, focusAfter);
  QFETCH(QString, box);

  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  QWidget* field = Control(window, from);
  field->setFocus();
  QTest::keyClick(field, Qt::Key(key));
  // The window's own focusWidget() names the child that holds its focus even when the window is
  // not the active one, so the check does not depend on the desktop activating it.
  QCOMPARE(window.focusWidget()->objectName(), focusAfter);
  if (box.isEmpty()) {
    QVERIFY(h.boxes.shown.empty());
  } else {
    // A failed QCOMPARE leaves the test function, so shown[0] is not read from an empty list.
    QCOMPARE(h.boxes.shown.size(), std::size_t{1});
    QCOMPARE(h.boxes.shown[0].text, box);
  }
}

void KeyboardTest::helpKey_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("modifiers");

  // The rows vary the control and the modifier together: F1 has to bring help whichever of these
  // is held down.
  QTest::newRow("F1 in Edit_ip") << "Edit_ip" << int(Qt::NoModifier);
  QTest::newRow("Shift+F1 in Edit2") << "Edit2" << int(Qt::ShiftModifier);
  QTest::newRow("Ctrl+F1 on the button") << "Button1" << int(Qt::ControlModifier);
  QTest::newRow("Alt+F1 in the list") << "ListView1" << int(Qt::AltModifier);
}

void KeyboardTest::helpKey() {
  QFETCH(QString, control);
  QFETCH(int, modifiers);

  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  QWidget* target = Control(window, control);
  target->setFocus();
  QTest::keyClick(target, Qt::Key_F1, Qt::KeyboardModifiers(modifiers));

  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  const auto& box = h.boxes.shown[0];
  // No file is created at this path, which is what leads to the box instead of an opened document.
  QString path = h.folder.path() + "/Zarvent网络检测工具.chm";
  // The two sentences are joined by a lone carriage return, and the comparison is exact, so
  // changing it to a newline fails here.
  QCOMPARE(box.text, "系统无法打开" + path + "\r" +
                         "请确认文件路径是否正确或帮助文件Zarvent网络检测工具.chm是否存在！");
  QCOMPARE(box.title, QStringLiteral("提示信息"));
  QCOMPARE(box.icon, ui::BoxIcon::Information);
  // The missing file is noticed before the opener is asked, so no URL is recorded.
  QVERIFY(h.opened.empty());
}

void KeyboardTest::helpFileOpened_data() {
  QTest::addColumn<bool>("asFolder");
  QTest::newRow("help file") << false;
  // A folder with the help file's name counts as present and is handed to the opener just like a
  // file.
  QTest::newRow("folder of that name") << true;
}

void KeyboardTest::helpFileOpened() {
  QFETCH(bool, asFolder);

  MainWindowHarness h;
  QString path = h.folder.path() + "/Zarvent网络检测工具.chm";
  if (asFolder) {
    QVERIFY(QDir().mkdir(path));
  } else {
    QFile file(path);
    // Opening for writing creates the file; an empty one is enough, because its content is not
    // looked at here.
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  app::MainWindow& window = h.CreateShown();
  QTest::keyClick(window.FirstHostEdit(), Qt::Key_F1);
  QVERIFY(h.boxes.shown.empty());
  QCOMPARE(h.opened.size(), std::size_t{1});
  QCOMPARE(h.opened[0], QUrl::fromLocalFile(path));
}

// The help file is there, but no program on this system opens it: F1 says
// so and how to get one, never nothing at all.
void KeyboardTest::noHelpViewerSaysHowToGetOne() {
  MainWindowHarness h;
  // The opener now reports failure. The attempt is still recorded in h.opened, so the test can
  // tell a failed opening from one that was not tried.
  h.opens = false;
  const QString path = h.folder.path() + "/Zarvent网络检测工具.chm";
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  app::MainWindow& window = h.CreateShown();
  QTest::keyClick(window.FirstHostEdit(), Qt::Key_F1);
  QCOMPARE(h.opened.size(), std::size_t{1});
  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  const auto& box = h.boxes.shown[0];
  QCOMPARE(box.title, QStringLiteral("提示信息"));
  QCOMPARE(box.icon, ui::BoxIcon::Information);
  // The path and the install command are looked for inside the text, so the wording around them
  // can change freely.
  QVERIFY2(box.text.contains(path), qPrintable(box.text));
  QVERIFY2(box.text.contains(QStringLiteral("apt install xchm xdg-utils")), qPrintable(box.text));
}

void KeyboardTest::closeDeletesTheSideFileOnly_data() {
  QTest::addColumn<bool>("sideFileThere");
  QTest::newRow("side file there") << true;
  QTest::newRow("no side file") << false;
}

void KeyboardTest::closeDeletesTheSideFileOnly() {
  QFETCH(bool, sideFileThere);

  MainWindowHarness h;
  QString side = h.folder.path() + "/Zarvent网络检测工具.chw";
  QString help = h.folder.path() + "/Zarvent网络检测工具.chm";
  // The help file is created in both rows. Its name differs from the side file's by the last
  // letter alone, so a deletion that matches too broadly is caught.
  for (const QString& path : sideFileThere ? QStringList{side, help} : QStringList{help}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  app::MainWindow& window = h.CreateShown();
  // close() returns true when the window accepts the closing, so a refused close fails here and
  // not at the file checks.
  QVERIFY(window.close());
  QVERIFY(!QFile::exists(side));
  QVERIFY(QFile::exists(help));
  // In the row without a side file, having nothing to delete must pass without a message.
  QVERIFY(h.boxes.shown.empty());
  QVERIFY(h.started.empty());  // no restart asked for
}

void KeyboardTest::restartStartsTheProgramAnew() {
  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  QVERIFY(!window.RestartRequested());
  window.Restart();
  QVERIFY(window.RestartRequested());
  QVERIFY(!window.isVisible());
  // On Linux this link leads to the running executable, so the new start does not depend on the
  // working directory or the command line. Comparing the whole list also proves that there was
  // exactly one start.
  QCOMPARE(h.started, std::vector<QString>{QStringLiteral("/proc/self/exe")});
}

QTEST_MAIN(KeyboardTest)
#include "tst_Keyboard.moc"
