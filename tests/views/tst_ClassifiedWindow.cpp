// The classified results window through its real widgets: which class it
// shows and how the rows are numbered, the radio buttons, the count-label
// guard, closing, its layout, and a text export compared byte for byte.
#include <QGroupBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "ExportBytes.h"
#include "FakeSaveDialog.h"
#include "GridRows.h"
#include "RecordingMessageBoxes.h"
#include "ResultStore.h"
#include "TForm3.h"

using namespace zarvent;
using namespace zarvent::testing;

namespace {

struct Host {
  std::string address;
  bool answered = false;
  std::string name;
  std::string mac;
};

// A scan as the main window records it.
void Scan(scan::ResultStore& store, const std::vector<Host>& hosts) {
  store.Reset();
  store.BeginScan();
  for (const Host& h : hosts) store.Add(h.address, h.answered, h.name, h.mac);
}

QString Checked(const views::TForm3& form) {
  if (form.RadioButton1->isChecked() == form.RadioButton2->isChecked())
    return QStringLiteral("both or none");
  return form.RadioButton1->isChecked() ? QStringLiteral("连接成功") : QStringLiteral("网络断开");
}

struct Fixture {
  app::RecordingMessageBoxes boxes;
  QTemporaryDir folder;
  scan::ResultStore store;
  std::unique_ptr<views::TForm3> form;

  Fixture() {
    form = std::make_unique<views::TForm3>(store, FakeViewServices(boxes, folder.path()));
  }
};

const std::vector<Host> kSecondOfThreeAnswered{
    {"192.0.2.1", false, "", ""},
    {"192.0.2.2", true, "PC-B", "00-11-22-AA-BB-02"},
    {"192.0.2.3", false, "", ""},
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Host>)

class ClassifiedWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void labelClickShowsClass_data();
  void labelClickShowsClass();
  void radioButtonsSwitchClass();
  void countLabelGuard_data();
  void countLabelGuard();
  void closingHides_data();
  void closingHides();
  void layout();
  void textExportByteForByte();
  void exportOfHeaderOnlyDoesNothing();
};

void ClassifiedWindowTest::labelClickShowsClass_data() {
  QTest::addColumn<std::vector<Host>>("hosts");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("checked");
  QTest::addColumn<QStringList>("rows");

  QTest::newRow("answered class counts within the class")
      << kSecondOfThreeAnswered << "Label5"
      << "连接成功" << QStringList{kHeader, "1\t192.0.2.2\t连接成功\tPC-B\t00-11-22-AA-BB-02"};
  QTest::newRow("unreachable class counts within the class")
      << kSecondOfThreeAnswered << "Label4"
      << "网络断开"
      << QStringList{kHeader, "1\t192.0.2.1\t网络断开\t无\t无", "2\t192.0.2.3\t网络断开\t无\t无"};
  const std::vector<Host> noneAnswered{{"192.0.2.7", false, "", ""}, {"192.0.2.8", false, "", ""}};
  QTest::newRow("empty class") << noneAnswered << "Label5"
                               << "连接成功" << QStringList{kHeader};
  QTest::newRow("every host unreachable")
      << noneAnswered << "Label4"
      << "网络断开"
      << QStringList{kHeader, "1\t192.0.2.7\t网络断开\t无\t无", "2\t192.0.2.8\t网络断开\t无\t无"};
  QTest::newRow("names holding | and ,")
      << std::vector<Host>{{"192.0.2.1", true, "a|b,c", "00-11-22-AA-BB-01"},
                           {"192.0.2.2", true, ",x|", "无"},
                           {"192.0.2.3", true, "PC-C", "00-11-22-AA-BB-03"}}
      << "Label5"
      << "连接成功"
      << QStringList{kHeader, "1\t192.0.2.1\t连接成功\ta|b,c\t00-11-22-AA-BB-01",
                     "2\t192.0.2.2\t连接成功\t,x|\t无",
                     "3\t192.0.2.3\t连接成功\tPC-C\t00-11-22-AA-BB-03"};
}

void ClassifiedWindowTest::labelClickShowsClass() {
  QFETCH(std::vector<Host>, hosts);
  QFETCH(QString, label);
  QFETCH(QString, checked);
  QFETCH(QStringList, rows);
  Fixture f;
  Scan(f.store, hosts);
  const bool answered = label == "Label5";
  // The other class first, so the click has something to change.
  f.form->Open(!answered);
  f.form->Open(answered);

  QVERIFY(f.form->isVisible());
  QVERIFY(f.form->StringGrid1->isVisible());
  QCOMPARE(f.form->OpenedOnAnswered(), answered);
  QCOMPARE(Checked(*f.form), checked);
  QCOMPARE(GridRows(*f.form), rows);
  QCOMPARE(f.form->StringGrid1->rowHeight(0), 30);
  for (int r = 1; r < f.form->StringGrid1->rowCount(); ++r)
    QCOMPARE(f.form->StringGrid1->rowHeight(r), 24);
}

void ClassifiedWindowTest::radioButtonsSwitchClass() {
  Fixture f;
  Scan(f.store, kSecondOfThreeAnswered);
  f.form->Open(true);
  QCOMPARE(GridRows(*f.form).size(), 2);

  QTest::mouseClick(f.form->RadioButton2, Qt::LeftButton);
  QCOMPARE(Checked(*f.form), QStringLiteral("网络断开"));
  QCOMPARE(GridRows(*f.form), (QStringList{kHeader, "1\t192.0.2.1\t网络断开\t无\t无",
                                           "2\t192.0.2.3\t网络断开\t无\t无"}));
  QVERIFY(f.form->OpenedOnAnswered());  // the buttons leave it alone

  // A new scan leaves the grid as it is; clicking the checked button changes nothing.
  Scan(f.store, {{"192.0.2.9", false, "", ""}, {"192.0.2.10", true, "PC-J", "00-11-22-AA-BB-0A"}});
  QTest::mouseClick(f.form->RadioButton2, Qt::LeftButton);
  QCOMPARE(GridRows(*f.form).size(), 3);

  // Checking the other button shows the entries as they are now.
  QTest::mouseClick(f.form->RadioButton1, Qt::LeftButton);
  QCOMPARE(Checked(*f.form), QStringLiteral("连接成功"));
  QCOMPARE(GridRows(*f.form),
           (QStringList{kHeader, "1\t192.0.2.10\t连接成功\tPC-J\t00-11-22-AA-BB-0A"}));
  QTest::mouseClick(f.form->RadioButton2, Qt::LeftButton);
  QCOMPARE(GridRows(*f.form), (QStringList{kHeader, "1\t192.0.2.9\t网络断开\t无\t无"}));
  QCOMPARE(f.form->StringGrid1->rowHeight(0), 30);
}

void ClassifiedWindowTest::countLabelGuard_data() {
  QTest::addColumn<bool>("openEarlier");
  QTest::addColumn<QString>("label");
  QTest::newRow("before any scan, Label4") << false << "Label4";
  QTest::newRow("before any scan, Label5") << false << "Label5";
  QTest::newRow("after a rejected query, window still open, Label4") << true << "Label4";
  QTest::newRow("after a rejected query, window still open, Label5") << true << "Label5";
}

void ClassifiedWindowTest::countLabelGuard() {
  QFETCH(bool, openEarlier);
  QFETCH(QString, label);
  Fixture f;
  QStringList rowsBefore{kHeader};
  bool openedOnAnsweredBefore = false;
  QString checkedBefore = QStringLiteral("网络断开");
  if (openEarlier) {
    Scan(f.store, kSecondOfThreeAnswered);
    f.form->Open(true);
    rowsBefore = GridRows(*f.form);
    openedOnAnsweredBefore = f.form->OpenedOnAnswered();
    checkedBefore = Checked(*f.form);
    f.store.Reset();  // a query whose input was rejected resets the store, nothing more
  }
  f.form->Open(label == "Label5");

  QCOMPARE(f.form->isVisible(), openEarlier);
  QCOMPARE(GridRows(*f.form), rowsBefore);
  QCOMPARE(f.form->OpenedOnAnswered(), openedOnAnsweredBefore);
  QCOMPARE(Checked(*f.form), checkedBefore);
  QVERIFY(f.boxes.shown.empty());
}

void ClassifiedWindowTest::closingHides_data() {
  QTest::addColumn<bool>("byButton");
  QTest::newRow("关闭☆") << true;
  QTest::newRow("close box") << false;
}

void ClassifiedWindowTest::closingHides() {
  QFETCH(bool, byButton);
  Fixture f;
  Scan(f.store, kSecondOfThreeAnswered);
  f.form->Open(true);
  QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
  // Centred on the screen the first time it shows.
  QCOMPARE(f.form->frameGeometry().center(), f.form->screen()->availableGeometry().center());
  f.form->move(f.form->pos() + QPoint(7, 5));
  const QPoint place = f.form->pos();
  const QStringList rows = GridRows(*f.form);
  QPointer<views::TForm3> window = f.form.get();

  if (byButton)
    QTest::mouseClick(f.form->Button2, Qt::LeftButton);
  else
    QVERIFY(f.form->close());
  QCoreApplication::processEvents();
  QVERIFY(window);
  QVERIFY(!f.form->isVisible());
  QCOMPARE(GridRows(*f.form), rows);
  QCOMPARE(Checked(*f.form), QStringLiteral("连接成功"));

  // Shown again where it was, rebuilt for the label clicked.
  f.form->Open(false);
  QVERIFY(f.form->isVisible());
  QCOMPARE(f.form->pos(), place);
  QCOMPARE(Checked(*f.form), QStringLiteral("网络断开"));
  QCOMPARE(GridRows(*f.form).size(), 3);
}

void ClassifiedWindowTest::layout() {
  Fixture f;
  views::TForm3& form = *f.form;
  // Before any click: the unreachable class, header row only.
  QVERIFY(!form.isVisible());
  QCOMPARE(Checked(form), QStringLiteral("网络断开"));
  QCOMPARE(GridRows(form), QStringList{kHeader});
  QVERIFY(!form.OpenedOnAnswered());

  QCOMPARE(form.windowTitle(), QStringLiteral("检测结果分类明细表"));
  QCOMPARE(form.size(), QSize(414, 298));
  QCOMPARE(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

  struct Control {
    QWidget* widget;
    QString text;
    QRect geometry;
  };
  const Control controls[] = {
      {form.GroupBox1, "操作区", {0, 0, 414, 49}},
      {form.RadioButton1, "连接成功", {33, 22, 113, 17}},
      {form.RadioButton2, "网络断开", {128, 22, 113, 17}},
      {form.Button1, "导出◎", {247, 18, 75, 25}},
      {form.Button2, "关闭☆", {328, 18, 75, 25}},
      {form.GroupBox2, "显示区", {0, 49, 414, 249}},
  };
  for (const Control& c : controls) {
    QString text = c.widget->property("title").isValid() ? c.widget->property("title").toString()
                                                         : c.widget->property("text").toString();
    QCOMPARE(text, c.text);
    QCOMPARE(c.widget->geometry(), c.geometry);
  }
  QCOMPARE(form.StringGrid1->size(), QSize(410, 232));
  QCOMPARE(form.Button1->nextInFocusChain(), form.RadioButton1);
  QCOMPARE(form.RadioButton1->nextInFocusChain(), form.RadioButton2);
  QCOMPARE(form.RadioButton2->nextInFocusChain(), form.Button2);

  // The grid: (410 + 30) / 5 = 88 for every column but the first.
  QTableWidget& grid = *form.StringGrid1;
  QCOMPARE(grid.columnCount(), 5);
  const int widths[] = {30, 88, 88, 88, 88};
  for (int c = 0; c < 5; ++c) QCOMPARE(grid.columnWidth(c), widths[c]);
  QCOMPARE(grid.rowHeight(0), 30);
  QVERIFY(grid.horizontalHeader()->isHidden() && grid.verticalHeader()->isHidden());
  QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
  QVERIFY(grid.showGrid());
  // The first column is fixed: never selected, drawn like a button face.
  QVERIFY(!(grid.item(0, 0)->flags() & Qt::ItemIsSelectable));
  QVERIFY(grid.item(0, 1)->flags() & Qt::ItemIsSelectable);
  QVERIFY(!(grid.item(0, 1)->flags() & Qt::ItemIsEditable));
  QCOMPARE(grid.item(0, 0)->background().color(), form.palette().color(QPalette::Button));

  // The widths follow the grid's width whenever the window gets a new size.
  grid.resize(415, 232);
  form.FormResize();
  QCOMPARE(grid.columnWidth(1), 89);
  QCOMPARE(grid.columnWidth(0), 30);
}

void ClassifiedWindowTest::textExportByteForByte() {
  Fixture f;
  Scan(f.store, {{"192.0.2.1", true, "PC-A", "00-11-22-AA-BB-CC"},
                 {"192.0.2.2", false, "", ""},
                 {"192.0.2.3", true, "a|b,c", "无"}});
  f.form->Open(true);
  const QString path = f.folder.filePath("分类.txt");
  FakeSaveDialog& dialog = FakeOf(f.form->SaveDialog1());
  dialog.answers = {path};
  QTest::mouseClick(f.form->Button1, Qt::LeftButton);

  QCOMPARE(ReadBytes(path), kHeaderLine936 + "1|192.0.2.1|" + kConnected936 +
                                "|PC-A|00-11-22-AA-BB-CC|\r\n" + "2|192.0.2.3|" + kConnected936 +
                                "|a\xA3\xFC"
                                "b,c|" +
                                kNone936 + "|\r\n");
  QVERIFY(f.boxes.shown.empty());
  QCOMPARE(dialog.FileName, QString());
  QCOMPARE(dialog.InitialDir, f.folder.path());

  // The unreachable class into the same file, after the dialog's question.
  QTest::mouseClick(f.form->RadioButton2, Qt::LeftButton);
  dialog.answers = {path};
  f.form->Button1Click();
  QCOMPARE(ReadBytes(path), kHeaderLine936 + "1|192.0.2.2|" + kDisconnected936 + "|" + kNone936 +
                                "|" + kNone936 + "|\r\n");
  QCOMPARE(dialog.openings.size(), std::size_t{2});
  QCOMPARE(dialog.openings[1].initialDir, f.folder.path());
  QCOMPARE(dialog.openings[1].fileName, QString());
}

void ClassifiedWindowTest::exportOfHeaderOnlyDoesNothing() {
  Fixture f;
  Scan(f.store, {{"192.0.2.1", false, "", ""}});
  f.form->Open(true);  // no host answered: header row only
  QCOMPARE(GridRows(*f.form).size(), 1);
  FakeSaveDialog& dialog = FakeOf(f.form->SaveDialog1());
  dialog.answers = {f.folder.filePath("leer.txt")};
  QTest::mouseClick(f.form->Button1, Qt::LeftButton);
  QVERIFY(dialog.openings.empty());
  QVERIFY(!QFile::exists(f.folder.filePath("leer.txt")));
  QVERIFY(f.boxes.shown.empty());
}

QTEST_MAIN(ClassifiedWindowTest)
#include "tst_ClassifiedWindow.moc"
