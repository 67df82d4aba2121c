// Keys of the main window: the Enter chain through the range fields, F1 help
// from any control, and what closing does (side file, restart).
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ApplicationTitle.h"
#include "FormHarness.h"
#include "ResultListView.h"

using namespace zarvent;
using namespace zarvent::testing;

class KeyboardTest : public QObject {
  Q_OBJECT
 private slots:
  void enterChain_data();
  void enterChain();
  void helpKey_data();
  void helpKey();
  void helpFileOpened_data();
  void helpFileOpened();
  void closeDeletesTheSideFileOnly_data();
  void closeDeletesTheSideFileOnly();
  void restartStartsTheProgramAnew();
};

namespace {

QWidget* Control(app::TForm2& form, const QString& name) {
  if (name == "Edit_ip") return form.Edit_ip;
  if (name == "Edit1") return form.Edit1;
  if (name == "Edit2") return form.Edit2;
  if (name == "Button1") return form.Button1;
  if (name == "ListView1") return form.ListView1;
  return &form;
}

}  // namespace

void KeyboardTest::enterChain_data() {
  QTest::addColumn<QString>("from");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("focusAfter");
  QTest::addColumn<QString>("box");

  QTest::newRow("Enter in Edit_ip") << "Edit_ip" << int(Qt::Key_Return) << "Edit1"
                                    << "";
  QTest::newRow("keypad Enter in Edit_ip") << "Edit_ip" << int(Qt::Key_Enter) << "Edit1"
                                           << "";
  QTest::newRow("Enter in Edit1") << "Edit1" << int(Qt::Key_Return) << "Edit2"
                                  << "";
  // The query command runs; with nothing typed the first check speaks.
  QTest::newRow("Enter in Edit2") << "Edit2" << int(Qt::Key_Return) << "Edit_ip"
                                  << "IP地址不能为空!";
  QTest::newRow("other key in Edit_ip") << "Edit_ip" << int(Qt::Key_A) << "Edit_ip"
                                        << "";
}

void KeyboardTest::enterChain() {
  QFETCH(QString, from);
  QFETCH(int, key);
  QFETCH(QString, focusAfter);
  QFETCH(QString, box);

  FormHarness h;
  app::TForm2& form = h.CreateShown();
  QWidget* field = Control(form, from);
  field->setFocus();
  QTest::keyClick(field, Qt::Key(key));
  QCOMPARE(form.focusWidget()->objectName(), focusAfter);
  if (box.isEmpty()) {
    QVERIFY(h.boxes.shown.empty());
  } else {
    QCOMPARE(h.boxes.shown.size(), std::size_t{1});
    QCOMPARE(h.boxes.shown[0].text, box);
  }
}

void KeyboardTest::helpKey_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("modifiers");

  QTest::newRow("F1 in Edit_ip") << "Edit_ip" << int(Qt::NoModifier);
  QTest::newRow("Shift+F1 in Edit2") << "Edit2" << int(Qt::ShiftModifier);
  QTest::newRow("Ctrl+F1 on the button") << "Button1" << int(Qt::ControlModifier);
  QTest::newRow("Alt+F1 in the list") << "ListView1" << int(Qt::AltModifier);
}

void KeyboardTest::helpKey() {
  QFETCH(QString, control);
  QFETCH(int, modifiers);

  FormHarness h;
  app::TForm2& form = h.CreateShown();
  QWidget* target = Control(form, control);
  target->setFocus();
  QTest::keyClick(target, Qt::Key_F1, Qt::KeyboardModifiers(modifiers));

  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  const auto& box = h.boxes.shown[0];
  QString path = h.folder.path() + "/Zarvent网络检测工具.chm";
  QCOMPARE(box.text, "系统无法打开" + path + "\r" +
                         "请确认文件路径是否正确或帮助文件Zarvent网络检测工具.chm是否存在！");
  QCOMPARE(box.title, QStringLiteral("提示信息"));
  QCOMPARE(box.icon, app::BoxIcon::Information);
  QVERIFY(h.opened.empty());
}

void KeyboardTest::helpFileOpened_data() {
  QTest::addColumn<bool>("asFolder");
  QTest::newRow("help file") << false;
  QTest::newRow("folder of that name") << true;
}

void KeyboardTest::helpFileOpened() {
  QFETCH(bool, asFolder);

  FormHarness h;
  QString path = h.folder.path() + "/Zarvent网络检测工具.chm";
  if (asFolder) {
    QVERIFY(QDir().mkdir(path));
  } else {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  app::TForm2& form = h.CreateShown();
  QTest::keyClick(form.Edit1, Qt::Key_F1);
  QVERIFY(h.boxes.shown.empty());
  QCOMPARE(h.opened.size(), std::size_t{1});
  QCOMPARE(h.opened[0], QUrl::fromLocalFile(path));
}

void KeyboardTest::closeDeletesTheSideFileOnly_data() {
  QTest::addColumn<bool>("sideFileThere");
  QTest::newRow("side file there") << true;
  QTest::newRow("no side file") << false;
}

void KeyboardTest::closeDeletesTheSideFileOnly() {
  QFETCH(bool, sideFileThere);

  FormHarness h;
  QString side = h.folder.path() + "/Zarvent网络检测工具.chw";
  QString help = h.folder.path() + "/Zarvent网络检测工具.chm";
  for (const QString& path : sideFileThere ? QStringList{side, help} : QStringList{help}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  app::TForm2& form = h.CreateShown();
  QVERIFY(form.close());
  QVERIFY(!QFile::exists(side));
  QVERIFY(QFile::exists(help));
  QVERIFY(h.boxes.shown.empty());
  QVERIFY(h.started.empty());  // no restart asked for
}

void KeyboardTest::restartStartsTheProgramAnew() {
  FormHarness h;
  app::TForm2& form = h.CreateShown();
  QVERIFY(!form.RestartOnClose);
  form.Button5Click();
  QVERIFY(form.RestartOnClose);
  QVERIFY(!form.isVisible());
  QCOMPARE(h.started, std::vector<QString>{QStringLiteral("/proc/self/exe")});
}

QTEST_MAIN(KeyboardTest)
#include "tst_Keyboard.moc"
