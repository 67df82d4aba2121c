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

#include "ClassifiedWindow.h"
#include "ExportBytes.h"
#include "FakeSaveDialog.h"
#include "GridRows.h"
#include "RecordingMessageBoxes.h"
#include "ResultStore.h"
#include "ShownText.h"
#include "TestPalettes.h"
#include "TestRecords.h"

using namespace zarvent;
using namespace zarvent::testing;

namespace {

// One host of a made-up scan. An empty name or MAC is a host that gave none, and the grid shows 无
// in its place.
struct Host {
  std::string address;
  bool answered = false;
  std::string name;
  std::string mac;
};

// A scan as the main window records it.
void Scan(scan::ResultStore& store, const std::vector<Host>& hosts) {
  // Resetting first drops the hosts of an earlier call, so a test can scan twice on one store.
  // BeginScan is what lets Open() act: after a Reset() alone, Open() leaves the window as it was.
  // EndScan() is not called here, so tests using this helper open the window on a scan not yet
  // marked as ended.
  store.Reset();
  store.BeginScan();
  for (const Host& h : hosts) AddHost(store, h.address, h.answered, h.name, h.mac);
}

QString Checked(const views::ClassifiedWindow& window) {
  // Exactly one radio button must be checked. If both or neither are, the returned text matches no
  // class name, so a comparison with either class fails and prints the state.
  if (window.AnsweredButton()->isChecked() == window.UnreachableButton()->isChecked())
    return QStringLiteral("both or none");
  return window.AnsweredButton()->isChecked() ? QStringLiteral("连接成功")
                                              : QStringLiteral("网络断开");
}

// The window works on this store and reports to these boxes, so both are declared before it:
// members are destroyed in reverse order, and the window goes first.
struct Fixture {
  ui::RecordingMessageBoxes boxes;
  QTemporaryDir folder;
  scan::ResultStore store;
  std::unique_ptr<views::ClassifiedWindow> window;

  Fixture() {
    window =
        std::make_unique<views::ClassifiedWindow>(store, FakeViewServices(boxes));
  }
};

const std::vector<Host> kSecondOfThreeAnswered{
    {"192.0.2.1", false, "", ""},
    {"192.0.2.2", true, "PC-B", "00-11-22-AA-BB-02"},
    {"192.0.2.3", false, "", ""},
};

}  // namespace

// QFETCH and addColumn carry the host list through Qt's metatype system. The macro specialises a
// Qt template, so it must stand at global scope, outside the namespace above, and before the first
// use of the type.
Q_DECLARE_METATYPE(std::vector<Host>)

class ClassifiedWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test pairs these by name: x_data() fills a table, then x() runs once for each of its rows.
  // Renaming one without the other leaves QFETCH without data.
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
  void toolTips_data();
  void toolTips();
  void readableInLightAndDarkPalettes_data();
  void readableInLightAndDarkPalettes();
};

// Label5 stands for the answered class and Label4 for the unreachable one. The rows column holds
// the whole grid, header included, with cells joined by tabs.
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
  // The grid shows separators in a name unchanged, and a MAC given as 无 looks the same as a
  // missing one. The replacement of | belongs to the text export alone.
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
  // The labels themselves are not part of this window, so their click is stood in for by Open()
  // with the class it asks for.
  const bool answered = label == "Label5";
  // The other class first, so the click has something to change.
  f.window->Open(!answered);
  f.window->Open(answered);

  QVERIFY(f.window->isVisible());
  QVERIFY(f.window->Grid()->isVisible());
  QCOMPARE(f.window->OpenedOnAnswered(), answered);
  QCOMPARE(Checked(*f.window), checked);
  QCOMPARE(GridRows(*f.window), rows);
  // Row 0 is the header, kept as an ordinary grid row, so its height is checked apart from the
  // rest. With an empty class the loop below has no rows to check.
  QCOMPARE(f.window->Grid()->rowHeight(0), 30);
  for (int r = 1; r < f.window->Grid()->rowCount(); ++r)
    QCOMPARE(f.window->Grid()->rowHeight(r), 24);
}

void ClassifiedWindowTest::radioButtonsSwitchClass() {
  Fixture f;
  Scan(f.store, kSecondOfThreeAnswered);
  f.window->Open(true);
  // The header and the one host that answered.
  QCOMPARE(GridRows(*f.window).size(), 2);

  QTest::mouseClick(f.window->UnreachableButton(), Qt::LeftButton);
  QCOMPARE(Checked(*f.window), QStringLiteral("网络断开"));
  QCOMPARE(GridRows(*f.window), (QStringList{kHeader, "1\t192.0.2.1\t网络断开\t无\t无",
                                             "2\t192.0.2.3\t网络断开\t无\t无"}));
  QVERIFY(f.window->OpenedOnAnswered());  // the buttons leave it alone

  // A new scan leaves the grid as it is; clicking the checked button changes nothing.
  Scan(f.store, {{"192.0.2.9", false, "", ""}, {"192.0.2.10", true, "PC-J", "00-11-22-AA-BB-0A"}});
  QTest::mouseClick(f.window->UnreachableButton(), Qt::LeftButton);
  // Three rows are the header and the two unreachable hosts of the first scan. The store now holds
  // one unreachable host, so a rebuild would have given two rows.
  QCOMPARE(GridRows(*f.window).size(), 3);

  // Checking the other button shows the entries as they are now.
  QTest::mouseClick(f.window->AnsweredButton(), Qt::LeftButton);
  QCOMPARE(Checked(*f.window), QStringLiteral("连接成功"));
  QCOMPARE(GridRows(*f.window),
           (QStringList{kHeader, "1\t192.0.2.10\t连接成功\tPC-J\t00-11-22-AA-BB-0A"}));
  QTest::mouseClick(f.window->UnreachableButton(), Qt::LeftButton);
  QCOMPARE(GridRows(*f.window), (QStringList{kHeader, "1\t192.0.2.9\t网络断开\t无\t无"}));
  QCOMPARE(f.window->Grid()->rowHeight(0), 30);
}

void ClassifiedWindowTest::countLabelGuard_data() {
  QTest::addColumn<bool>("openEarlier");
  QTest::addColumn<QString>("label");
  QTest::newRow("before any scan, Label4") << false << "Label4";
  QTest::newRow("before any scan, Label5") << false << "Label5";
  QTest::newRow("after a rejected query, window still open, Label4") << true << "Label4";
  QTest::newRow("after a rejected query, window still open, Label5") << true << "Label5";
}

// Open() must do nothing while the store holds no scan. The expected values start as those of a
// window never opened; if it was opened earlier, they are replaced by its state just before the
// click, and all of them must still hold afterwards.
void ClassifiedWindowTest::countLabelGuard() {
  QFETCH(bool, openEarlier);
  QFETCH(QString, label);
  Fixture f;
  QStringList rowsBefore{kHeader};
  bool openedOnAnsweredBefore = false;
  QString checkedBefore = QStringLiteral("网络断开");
  if (openEarlier) {
    Scan(f.store, kSecondOfThreeAnswered);
    f.window->Open(true);
    rowsBefore = GridRows(*f.window);
    openedOnAnsweredBefore = f.window->OpenedOnAnswered();
    checkedBefore = Checked(*f.window);
    // The window was opened on the answered class. A rebuild from the emptied store would leave
    // just the header row, and for Label4 the checked button would change too, so either kind of
    // reaction shows up in the comparisons below.
    f.store.Reset();  // a query whose input was rejected resets the store, nothing more
  }
  f.window->Open(label == "Label5");

  // Hidden stays hidden and open stays open: the ignored click neither shows nor hides the window.
  QCOMPARE(f.window->isVisible(), openEarlier);
  QCOMPARE(GridRows(*f.window), rowsBefore);
  QCOMPARE(f.window->OpenedOnAnswered(), openedOnAnsweredBefore);
  QCOMPARE(Checked(*f.window), checkedBefore);
  QVERIFY(f.boxes.shown.empty());
}

void ClassifiedWindowTest::closingHides_data() {
  QTest::addColumn<bool>("byButton");
  QTest::newRow("关闭☆") << true;
  QTest::newRow("close box") << false;
}

// Both ways of closing must end the same: the window is hidden but keeps its object, rows, checked
// button and place, and the next Open() shows it there again.
void ClassifiedWindowTest::closingHides() {
  QFETCH(bool, byButton);
  Fixture f;
  Scan(f.store, kSecondOfThreeAnswered);
  f.window->Open(true);
  // The frame's geometry is reliable only once the window is on screen, so the position is
  // compared after this wait.
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
  // Centred on the screen the first time it shows.
  QCOMPARE(f.window->frameGeometry().center(), f.window->screen()->availableGeometry().center());
  // Moved off centre, so that centring it again on the next showing would change the position
  // compared at the end.
  f.window->move(f.window->pos() + QPoint(7, 5));
  const QPoint place = f.window->pos();
  const QStringList rows = GridRows(*f.window);
  // Turns null if the window is destroyed, so a window that deleted itself on closing fails the
  // check below instead of being read after its end.
  QPointer<views::ClassifiedWindow> alive = f.window.get();

  if (byButton)
    QTest::mouseClick(f.window->CloseButton(), Qt::LeftButton);
  else
    QVERIFY(f.window->close());
  QCoreApplication::processEvents();
  QVERIFY(alive);
  QVERIFY(!f.window->isVisible());
  QCOMPARE(GridRows(*f.window), rows);
  QCOMPARE(Checked(*f.window), QStringLiteral("连接成功"));

  // Shown again where it was, rebuilt for the label clicked.
  f.window->Open(false);
  QVERIFY(f.window->isVisible());
  QCOMPARE(f.window->pos(), place);
  QCOMPARE(Checked(*f.window), QStringLiteral("网络断开"));
  QCOMPARE(GridRows(*f.window).size(), 3);
}

void ClassifiedWindowTest::layout() {
  Fixture f;
  views::ClassifiedWindow& window = *f.window;
  // Before any click: the unreachable class, header row only.
  QVERIFY(!window.isVisible());
  QCOMPARE(Checked(window), QStringLiteral("网络断开"));
  QCOMPARE(GridRows(window), QStringList{kHeader});
  QVERIFY(!window.OpenedOnAnswered());

  QCOMPARE(window.windowTitle(), QStringLiteral("检测结果分类明细表"));
  QCOMPARE(window.size(), QSize(414, 298));
  // Equal minimum and maximum sizes mean the user cannot resize the window.
  QCOMPARE(window.minimumSize(), window.maximumSize());
  const Qt::WindowFlags flags = window.windowFlags();
  // The mask separates the window type from the hint bits stored in the same flags.
  QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

  struct Control {
    QWidget* widget;
    QString text;
    QRect geometry;
  };
  // Rectangles are x, y, width, height. The two boxes stack to fill the window: the first takes 49
  // of its height, the second starts at 49 and takes 249, which makes 298.
  const Control controls[] = {
      {window.OperationBox(), "操作区", {0, 0, 414, 49}},
      {window.AnsweredButton(), "连接成功", {33, 22, 113, 17}},
      {window.UnreachableButton(), "网络断开", {128, 22, 113, 17}},
      {window.ExportButton(), "导出◎", {247, 18, 75, 25}},
      {window.CloseButton(), "关闭☆", {328, 18, 75, 25}},
      {window.DisplayBox(), "显示区", {0, 49, 414, 249}},
  };
  for (const Control& c : controls) {
    // A group box has a "title" property and a button has "text". Asking for a missing property
    // gives an invalid value, so one table serves both kinds of widget.
    QString text = c.widget->property("title").isValid() ? c.widget->property("title").toString()
                                                         : c.widget->property("text").toString();
    QCOMPARE(text, c.text);
    QCOMPARE(c.widget->geometry(), c.geometry);
  }
  QCOMPARE(window.Grid()->size(), QSize(410, 232));
  // The Tab order starts at the export button, although the radio buttons stand to its left, then
  // goes through them to the close button.
  QCOMPARE(window.ExportButton()->nextInFocusChain(), window.AnsweredButton());
  QCOMPARE(window.AnsweredButton()->nextInFocusChain(), window.UnreachableButton());
  QCOMPARE(window.UnreachableButton()->nextInFocusChain(), window.CloseButton());

  // The grid: (410 + 30) / 5 = 88 for every column but the first.
  QTableWidget& grid = *window.Grid();
  QCOMPARE(grid.columnCount(), 5);
  const int widths[] = {30, 88, 88, 88, 88};
  for (int c = 0; c < 5; ++c) QCOMPARE(grid.columnWidth(c), widths[c]);
  QCOMPARE(grid.rowHeight(0), 30);
  // Both of Qt's own headers are hidden: the column titles are row 0 and the numbers are column 0
  // of the grid itself, which is why hosts start at row 1 throughout these tests.
  QVERIFY(grid.horizontalHeader()->isHidden() && grid.verticalHeader()->isHidden());
  QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
  QVERIFY(grid.showGrid());
  // The first column is fixed: never selected, drawn like a button face.
  QVERIFY(!(grid.item(0, 0)->flags() & Qt::ItemIsSelectable));
  QVERIFY(grid.item(0, 1)->flags() & Qt::ItemIsSelectable);
  QVERIFY(!(grid.item(0, 1)->flags() & Qt::ItemIsEditable));
  // The fill comes from the window's palette rather than a fixed colour, so it follows a light or
  // dark theme.
  QCOMPARE(grid.item(0, 0)->background().color(), window.palette().color(QPalette::Button));

  // The widths follow the grid's width whenever the window gets a new size.
  grid.resize(415, 232);
  // Only the grid was resized, so the fitting is called by hand: (415 + 30) / 5 = 89, while the
  // first column keeps its 30.
  window.FitColumns();
  QCOMPARE(grid.columnWidth(1), 89);
  QCOMPARE(grid.columnWidth(0), 30);
}

void ClassifiedWindowTest::textExportByteForByte() {
  Fixture f;
  Scan(f.store, {{"192.0.2.1", true, "PC-A", "00-11-22-AA-BB-CC"},
                 {"192.0.2.2", false, "", ""},
                 {"192.0.2.3", true, "a|b,c", "无"}});
  f.window->Open(true);
  const QString path = f.folder.filePath("分类.txt");
  // FakeOf() casts by reference and throws if the dialog is of another type. The window keeps this
  // one dialog for both exports, so the reference stays good and its openings add up.
  FakeSaveDialog& dialog = FakeOf(f.window->ExportDialog());
  dialog.answers = {path};
  QTest::mouseClick(f.window->ExportButton(), Qt::LeftButton);

  QCOMPARE(ReadBytes(path), kHeaderLine936 + "1|192.0.2.1|" + kConnected936 +
                                "|PC-A|00-11-22-AA-BB-CC|\r\n" + "2|192.0.2.3|" + kConnected936 +
                                "|a\xA3\xFC"
                                "b,c|" +
                                kNone936 + "|\r\n");
  QVERIFY(f.boxes.shown.empty());
  // After an export the dialog's name is cleared and its folder is that of the file written, so
  // the next export opens in the same folder with no name filled in.
  QCOMPARE(dialog.FileName, QString());
  QCOMPARE(dialog.InitialDir, f.folder.path());

  // The unreachable class into the same file, after the dialog's question.
  QTest::mouseClick(f.window->UnreachableButton(), Qt::LeftButton);
  // Each opening takes one answer off the list, so the second export needs its own. With none
  // left, the fake dialog cancels.
  dialog.answers = {path};
  f.window->ExportRows();
  // The comparison covers the whole file, so it also shows that the second export replaced the
  // first instead of adding to it.
  QCOMPARE(ReadBytes(path), kHeaderLine936 + "1|192.0.2.2|" + kDisconnected936 + "|" + kNone936 +
                                "|" + kNone936 + "|\r\n");
  QCOMPARE(dialog.openings.size(), std::size_t{2});
  // The fake notes these values before it puts in its answer, so they are what the window handed
  // to the dialog.
  QCOMPARE(dialog.openings[1].initialDir, f.folder.path());
  QCOMPARE(dialog.openings[1].fileName, QString());
}

void ClassifiedWindowTest::exportOfHeaderOnlyDoesNothing() {
  Fixture f;
  Scan(f.store, {{"192.0.2.1", false, "", ""}});
  f.window->Open(true);  // no host answered: header row only
  QCOMPARE(GridRows(*f.window).size(), 1);
  FakeSaveDialog& dialog = FakeOf(f.window->ExportDialog());
  // An answer lies ready, so an export that did open the dialog would go on to write this file and
  // be caught by the checks below.
  dialog.answers = {f.folder.filePath("leer.txt")};
  QTest::mouseClick(f.window->ExportButton(), Qt::LeftButton);
  QVERIFY(dialog.openings.empty());
  QVERIFY(!QFile::exists(f.folder.filePath("leer.txt")));
  QVERIFY(f.boxes.shown.empty());
}

// Rows count the header as 0, so row 1 is the first host of the chosen class. Columns are 1
// address, 2 state, 3 name and 4 MAC.
void ClassifiedWindowTest::toolTips_data() {
  QTest::addColumn<bool>("answered");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("tip");
  // With no tooltip on screen, the text read back is empty, which compares equal to this null
  // string.
  const QString none;
  const QString arpOnly = QStringLiteral("未响应Ping，但有ARP应答：该地址已被设备使用");
  const QString conflict = QStringLiteral(
      "IP地址冲突\n00-1B-21-00-00-03  Intel Corporate\n02-00-00-00-00-03  "
      "本地管理地址（随机或私有MAC）");
  QTest::newRow("vendor") << true << 1 << 4 << "Intel Corporate";
  QTest::newRow("resolver") << true << 1 << 3 << "名称来源：DNS/hosts";
  QTest::newRow("answered row") << true << 1 << 1 << none;
  // Sixty wide letters do not fit a column of 88 pixels, so the tip starts with the whole name and
  // gives its source on a line of its own. A name that fits gets the source alone.
  QTest::newRow("name cut short") << true << 2 << 3 << QString(60, 'W') + "\n名称来源：NetBIOS";
  QTest::newRow("locally administered") << true << 2 << 4 << "本地管理地址（随机或私有MAC）";
  // The state cell joins two facts, presence by ARP and the conflict, one after the other. The MAC
  // cell of the same host carries just the conflict.
  QTest::newRow("ARP only, state") << false << 1 << 2 << arpOnly + "\n" + conflict;
  QTest::newRow("ARP only, name") << false << 1 << 3 << "名称来源：mDNS";
  QTest::newRow("conflict, MAC") << false << 1 << 4 << conflict;
  QTest::newRow("silent") << false << 2 << 2 << none;
  QTest::newRow("silent, MAC") << false << 2 << 4 << none;
  const QString oneDevice = QStringLiteral(
      "该地址由同一设备的多个网卡应答：\n00-1B-21-00-00-05  Intel Corporate\n"
      "00-1B-21-00-00-06  Intel Corporate");
  QTest::newRow("two interfaces, MAC") << true << 3 << 4 << oneDevice;
  QTest::newRow("two interfaces, address") << true << 3 << 1 << oneDevice;
}

// The main list's tooltips, on the classified grid's cells; a host present
// without answering ping stays in the unreachable class, with its facts; a
// host with two interfaces is no conflict.
void ClassifiedWindowTest::toolTips() {
  QFETCH(bool, answered);
  QFETCH(int, row);
  QFETCH(int, column);
  QFETCH(QString, tip);
  Fixture f;
  f.store.BeginScan();
  AddHost(f.store, "192.0.2.1", true, "pc.lab", "00-1B-21-00-00-01", "Intel Corporate", 0.3);
  // Built by hand because AddHost() puts the record into the store at once, and the name's source
  // has to be set before that.
  scan::ResultRecord netbios =
      HostRecord("192.0.2.2", true, std::string(60, 'W'), "02-00-00-00-00-02", "", 0.2);
  netbios.nameSource = scan::NameSource::Netbios;
  f.store.Add(netbios);
  scan::ResultRecord present =
      HostRecord("192.0.2.3", false, "printer.local", "00-1B-21-00-00-03", "Intel Corporate");
  present.presence = scan::Presence::ArpOnly;
  present.nameSource = scan::NameSource::Mdns;
  // Two MACs for one address that no other record shares: the expected tip calls it a conflict.
  // The second MAC has bit 0x02 set in its first byte, which marks a locally administered address,
  // so the tip says that where a vendor would stand.
  present.macs = {{{0x00, 0x1B, 0x21, 0, 0, 3}, "Intel Corporate"}, {{2, 0, 0, 0, 0, 3}, ""}};
  f.store.Add(present);
  AddHost(f.store, "192.0.2.4", false);
  // One host with two interfaces on the link, each answering for both its addresses.
  for (const char* address : {"192.0.2.5", "192.0.2.6"}) {
    // Both records list the same pair of MACs, 05 and 06, and the expected tip speaks of one
    // device with several interfaces. They are the third and fourth answering hosts, so row 3 of
    // the answered class is 192.0.2.5.
    scan::ResultRecord twoCards = HostRecord(address, true, "linux", "00-1B-21-00-00-05");
    twoCards.macs.push_back({{0x00, 0x1B, 0x21, 0, 0, 6}, "Intel Corporate"});
    twoCards.macs.front().vendor = "Intel Corporate";
    f.store.Add(twoCards);
  }
  f.store.EndScan();
  f.window->show();
  f.window->Open(answered);
  QTableWidget& grid = *f.window->Grid();
  // Item rectangles are in the viewport's coordinates, so the hover has to go to the viewport and
  // not to the grid, whose frame would shift the point.
  QCOMPARE(
      ShownToolTipAt(*grid.viewport(), grid.visualItemRect(grid.item(row, column)).center()).text,
      tip);
  if (!answered)
    QCOMPARE(GridRows(*f.window).at(1),
             QStringLiteral("1\t192.0.2.3\t网络断开\tprinter.local\t00-1B-21-00-00-03"));
}

void ClassifiedWindowTest::readableInLightAndDarkPalettes_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::addColumn<bool>("answered");
  // The first pair fixes the element type, and the second list takes it from there. The names stay
  // C strings, as addRow's %s needs.
  for (const auto& [name, palette] :
       {std::pair{"light", LightPalette()}, {"dark", DarkPalette()}}) {
    QTest::addRow("%s, answered", name) << palette << true;
    QTest::addRow("%s, unreachable", name) << palette << false;
  }
}

// Every cell's text, the fixed column's included, stands out from its fill
// by a luminance of 0.4 or more.
void ClassifiedWindowTest::readableInLightAndDarkPalettes() {
  QFETCH(QPalette, palette);
  QFETCH(bool, answered);
  Fixture f;
  // Set before Open(), which fills the grid anew, so the cells checked are built under this
  // palette and not the one the window was created with.
  f.window->setPalette(palette);
  Scan(f.store, {{"192.0.2.1", true, "PC-A", "00-11-22-AA-BB-CC"}, {"192.0.2.2", false, "", ""}});
  f.window->Open(answered);
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
  QTableWidget& grid = *f.window->Grid();
  // Cell rectangles are used directly as pixel positions in this picture, which holds at a device
  // pixel ratio of 1.
  const QImage image = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int r = 0; r < grid.rowCount(); ++r) {
    for (int c = 0; c < grid.columnCount(); ++c) {
      // Inside the grid lines; the fill beside the left-aligned text.
      const QRect cell = grid.visualRect(grid.model()->index(r, c)).adjusted(1, 1, -2, -2);
      const QColor fill = image.pixel(cell.right(), cell.center().y());
      // Luminance runs from 0 for black to 1 for white, so black on white gives 1 and ink close to
      // its fill gives nearly 0. A blank cell would give 0 and fail, but none is blank, as a
      // missing name or MAC shows 无.
      const double contrast = LargestLuminanceDifference(image, cell, fill);
      QVERIFY2(contrast >= 0.4, qPrintable(QStringLiteral("row %1, column %2: %3 on %4")
                                               .arg(r)
                                               .arg(c)
                                               .arg(contrast)
                                               .arg(fill.name())));
    }
  }
}

// The test class is declared in this source with Q_OBJECT, so the moc output is included after it.
// Without that include, its meta-object would be missing at link time.
QTEST_MAIN(ClassifiedWindowTest)
#include "tst_ClassifiedWindow.moc"
