// The device list window on a real inventory file of the test's own: sorting
// by any column, the filter box and the filter by a scan's fact, the row
// menu, forgetting (asked first) and its undo, the name-and-note dialog and
// its refusals, the export of the shown rows, and an inventory that cannot be
// used (the list says so).
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "DeviceInventory.h"
#include "DeviceLabelDialog.h"
#include "DeviceListWindow.h"
#include "ExportBytes.h"
#include "FakeSaveDialog.h"
#include "HostLookup.h"
#include "RecordingMessageBoxes.h"

using namespace zarvent;
using namespace zarvent::testing;

namespace {

// Runs a device list window against an inventory file in a temporary folder and checks both what
// the window shows and what the file holds afterwards. Each test builds its own Fixture, which
// writes the devices first and then creates the window on the same path. Questions, message boxes
// and the wake command end in the fixture, so no test waits for a person. The window's work does
// not finish at once, so tests wait for Idle before they read the list or the file. Devices go by
// small host numbers: the number is the last byte of the MAC, so Mac(3) prints as
// 00-11-22-33-44-03.
probe::MacAddress Mac(int host) {
  return {0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(host)};
}
// Typed character by character, as a person does (keyClicks knows ASCII only).
void Type(QLineEdit& edit, const QString& text) {
  // Each insert changes the text once, so a filter is exercised on every prefix and not just on
  // the finished text. The loop goes by UTF-16 unit, which is one character for the Chinese and
  // ASCII texts used here.
  for (const QChar c : text) edit.insert(QString(c));
}

QString MacText(int host) { return QString::fromStdString(probe::FormatMac(Mac(host))); }

// Label, note and the other fields not set here keep their defaults. The strings must not be null,
// since the first character of the name is read directly.
inventory::Device MakeDevice(int host, const char* address, const char* name, const char* vendor,
                             std::int64_t firstSeen, std::int64_t lastSeen) {
  inventory::Device device;
  device.mac = Mac(host);
  device.address = address;
  device.name = name;
  // A device without a name keeps the default source; one with a name gets the source that the
  // list shows as "DNS/hosts".
  if (*name) device.nameSource = scan::NameSource::Resolver;
  device.vendor = vendor;
  device.firstSeen = firstSeen;
  device.lastSeen = lastSeen;
  return device;
}

// Three devices: .10 named by the user, .9 gone silent, .100 without a name.
std::vector<inventory::Device> ThreeDevices() {
  // The values are chosen so that the columns order the hosts differently: by last seen, latest
  // first, 3 1 2; by first seen 2 3 1; by address 2 1 3. A sort by the wrong column or by plain
  // text therefore shows up.
  std::vector<inventory::Device> devices{
      MakeDevice(1, "192.0.2.10", "nas.office.lan", "Synology", 1700000000, 1700500000),
      MakeDevice(2, "192.0.2.9", "printer", "Brother", 1600000000, 1700400000),
      MakeDevice(3, "192.0.2.100", "", "Apple", 1650000000, 1700600000)};
  devices[0].label = "财务NAS";
  // The line break is deliberate: the table has to show the note on one line while the file keeps
  // it as written.
  devices[0].note = "机柜二层\n勿断电";
  return devices;
}

// A window on a fresh inventory holding the three devices; the question
// before a forget answers as told and notes what it asked.
struct Fixture {
  QTemporaryDir folder;
  ui::RecordingMessageBoxes boxes;
  std::string path;
  bool answer = true;
  QStringList asked;
  std::vector<std::pair<QString, inventory::Device>> woken;
  // Declared last and so destroyed first: the callbacks given to the window use the members above
  // through the fixture's pointer, which must still be there while the window exists.
  std::unique_ptr<views::DeviceListWindow> window;

  explicit Fixture(const std::vector<inventory::Device>& devices = ThreeDevices()) {
    path = folder.filePath(QStringLiteral("state/devices.db")).toStdString();
    {
      // The inner block ends this inventory object before the window is created, so the window
      // does not share the file with the object that filled it.
      inventory::DeviceInventory inventory(path);
      // Restore takes the whole device, so the fixed first-seen and last-seen times reach the file
      // as given.
      for (const inventory::Device& device : devices) inventory.Restore(device);
    }
    views::ViewServices services = FakeViewServices(boxes);
    // Reads the member at the time of the call and not a copy made now, so a test can point the
    // window at another file by changing path before Open.
    services.inventoryPath = [this] { return path; };
    // The answer is also read at the time of the call; a test sets it before it triggers the
    // action that asks.
    services.confirm = [this](QWidget*, const QString&, const QString& text) {
      asked << text;
      return answer;
    };
    window = std::make_unique<views::DeviceListWindow>(services);
    window->SetCommands({[this](QWidget*, const inventory::Device& device) {
      woken.emplace_back(QString::fromStdString(device.address), device);
    }});
  }

  bool Open(const views::DeviceFilter& filter = {}) {
    window->Open(filter);
    // Runs the event loop until the window is idle and returns false on a timeout, so callers wrap
    // Open in QVERIFY. An inventory that cannot be read still has to end in idle.
    return QTest::qWaitFor([this] { return window->Idle(); });
  }

  // Reads the rows as sorted and filtered for the user, top to bottom, unlike Model(), which holds
  // all the devices whatever the filter.
  QStringList ShownColumn(int column) const {
    QStringList cells;
    const auto& shown = window->Shown();
    for (int r = 0; r < shown.rowCount(); ++r) cells << shown.index(r, column).data().toString();
    return cells;
  }

  QAction* Entry(QMenu& menu, const char* name) const {
    // Finds the entry by its object name, so the wording of the menu does not matter. The result
    // is null if there is no such entry.
    return menu.findChild<QAction*>(QLatin1String(name));
  }

  std::optional<inventory::Device> Stored(int host) {
    // Opens the file anew for each call, so the answer comes from what was saved and not from the
    // window's memory. Wait for Idle first, or a pending write may be missed.
    return inventory::DeviceInventory(path).FindByMac(Mac(host));
  }
};

}  // namespace

// Qt Test runs the private slots in this order and calls each one once per row of the slot with
// the same name plus "_data". A renamed test must have its data slot renamed with it.
class DeviceListWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void showsEveryDevice();
  void sort_data();
  void sort();
  void filter_data();
  void filter();
  void openedFiltered_data();
  void openedFiltered();
  void rowMenu();
  void forgetAskedAndUndone_data();
  void forgetAskedAndUndone();
  void undoLastsWhileOpen();
  void nameAndNote_data();
  void nameAndNote();
  void exportShownRows_data();
  void exportShownRows();
  void unusableInventory_data();
  void unusableInventory();
};

void DeviceListWindowTest::showsEveryDevice() {
  Fixture f;
  QVERIFY(f.Open());
  QVERIFY(f.window->ProblemLabel()->isHidden());
  QCOMPARE(f.window->Model().rowCount(), 3);
  QCOMPARE(f.window->CountLabel()->text(), QStringLiteral("共 3 台设备"));
  // Sorted by last seen, latest first, when it opens.
  QCOMPARE(f.ShownColumn(views::kMacColumn), (QStringList{MacText(3), MacText(1), MacText(2)}));
  // RowOf looks the device up by MAC, so these checks do not depend on the sort order.
  const auto& row = f.window->Model().Row(f.window->Model().RowOf(Mac(1))).cells;
  QCOMPARE(row[views::kLabelColumn], QStringLiteral("财务NAS"));
  QCOMPARE(row[views::kNameColumn], QStringLiteral("nas.office.lan"));
  QCOMPARE(row[views::kNameSourceColumn], QStringLiteral("DNS/hosts"));
  QCOMPARE(row[views::kVendorColumn], QStringLiteral("Synology"));
  QCOMPARE(row[views::kAddressColumn], QStringLiteral("192.0.2.10"));
  // The stored note has a line break between the two parts; the cell shows a space in its place.
  QCOMPARE(row[views::kNoteColumn], QStringLiteral("机柜二层 勿断电"));
  // No scan judged yet: nothing said of this scan or of the kind.
  QCOMPARE(row[views::kSeenColumn], QString());
  QCOMPARE(row[views::kKindColumn], QString());
}

void DeviceListWindowTest::sort_data() {
  QTest::addColumn<int>("column");
  // Enum values travel as int because QTest checks that each value has exactly the type of its
  // column; the tests cast them back.
  QTest::addColumn<int>("order");
  QTest::addColumn<QStringList>("macs");                            // hosts in the shown order
  // Compared as text the order would be .10, .100, .9, that is hosts 1, 3, 2; only a comparison by
  // number puts .9 first.
  const QStringList byAddress{MacText(2), MacText(1), MacText(3)};  // .9 .10 .100
  QTest::newRow("address, by number")
      << int(views::kAddressColumn) << int(Qt::AscendingOrder) << byAddress;
  QTest::newRow("address, descending") << int(views::kAddressColumn) << int(Qt::DescendingOrder)
                                       << QStringList{MacText(3), MacText(1), MacText(2)};
  QTest::newRow("first seen") << int(views::kFirstSeenColumn) << int(Qt::AscendingOrder)
                              << QStringList{MacText(2), MacText(3), MacText(1)};
  // Apple, Brother, Synology.
  QTest::newRow("vendor") << int(views::kVendorColumn) << int(Qt::AscendingOrder)
                          << QStringList{MacText(3), MacText(2), MacText(1)};
  QTest::newRow("name, the empty first") << int(views::kNameColumn) << int(Qt::AscendingOrder)
                                         << QStringList{MacText(3), MacText(1), MacText(2)};
  QTest::newRow("MAC") << int(views::kMacColumn) << int(Qt::DescendingOrder)
                       << QStringList{MacText(3), MacText(2), MacText(1)};
}

void DeviceListWindowTest::sort() {
  QFETCH(int, column);
  QFETCH(int, order);
  QFETCH(QStringList, macs);
  Fixture f;
  QVERIFY(f.Open());
  // As a click on the header sorts.
  f.window->Grid()->sortByColumn(column, static_cast<Qt::SortOrder>(order));
  QCOMPARE(f.ShownColumn(views::kMacColumn), macs);
}

void DeviceListWindowTest::filter_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("macs");  // shown, by MAC
  QTest::newRow("empty: all") << "" << QStringList{MacText(1), MacText(2), MacText(3)};
  QTest::newRow("the user's name") << "财务" << QStringList{MacText(1)};
  // These characters stand after the line break in the note, so the filter has to search beyond
  // the first line.
  QTest::newRow("the note") << "勿断电" << QStringList{MacText(1)};
  QTest::newRow("vendor, any case") << "bROTHER" << QStringList{MacText(2)};
  QTest::newRow("part of an address") << "2.10" << QStringList{MacText(1), MacText(3)};
  QTest::newRow("MAC") << MacText(3).toLower() << QStringList{MacText(3)};
  QTest::newRow("no cell holds it") << "zzz" << QStringList{};
  // Host 1 has a name ending in "lan" and the source "DNS/hosts". A search in the joined text of a
  // row could find "lanDNS"; a search cell by cell must not.
  QTest::newRow("not across two cells") << "lanDNS" << QStringList{};
}

void DeviceListWindowTest::filter() {
  QFETCH(QString, text);
  QFETCH(QStringList, macs);
  Fixture f;
  QVERIFY(f.Open());
  // Puts the rows in host order, as the expected lists are written; the order at opening would be
  // 3, 1, 2.
  f.window->Grid()->sortByColumn(views::kMacColumn, Qt::AscendingOrder);
  Type(*f.window->FilterEdit(), text);
  QCOMPARE(f.ShownColumn(views::kMacColumn), macs);
  // With all three rows shown the count has no second part, so it is checked only when something
  // is hidden, for example "共 3 台设备，显示 2 台" for "2.10".
  if (macs.size() != 3)
    QCOMPARE(f.window->CountLabel()->text(),
             QStringLiteral("共 3 台设备，显示 %1 台").arg(macs.size()));
}

void DeviceListWindowTest::openedFiltered_data() {
  QTest::addColumn<int>("fact");
  QTest::addColumn<QList<int>>("only");   // hosts the filter names; empty: none
  QTest::addColumn<QStringList>("macs");  // shown
  QTest::addColumn<QString>("said");      // over the list
  QTest::newRow("new") << int(views::DeviceFact::New) << QList<int>{} << QStringList{MacText(3)}
                       << "只显示：新设备";
  QTest::newRow("moved") << int(views::DeviceFact::Moved) << QList<int>{} << QStringList{MacText(1)}
                         << "只显示：换地址";
  QTest::newRow("gone") << int(views::DeviceFact::Gone) << QList<int>{} << QStringList{MacText(2)}
                        << "只显示：已离线";
  QTest::newRow("conflict") << int(views::DeviceFact::Conflict) << QList<int>{}
                            << QStringList{MacText(1), MacText(3)} << "只显示：IP冲突";
  // DeviceFact::All sets no condition of its own, so the named devices alone decide.
  QTest::newRow("some devices") << int(views::DeviceFact::All) << QList<int>{2, 3}
                                << QStringList{MacText(2), MacText(3)} << "只显示：指定的 2 台设备";
  // Both conditions must hold: hosts 1 and 3 are in conflict, hosts 2 and 3 are named, and only
  // host 3 is in both.
  QTest::newRow("a fact and devices")
      << int(views::DeviceFact::Conflict) << QList<int>{2, 3} << QStringList{MacText(3)}
      << "只显示：IP冲突，指定的 2 台设备";
}

void DeviceListWindowTest::openedFiltered() {
  QFETCH(int, fact);
  QFETCH(QList<int>, only);
  QFETCH(QStringList, macs);
  QFETCH(QString, said);
  Fixture f;
  views::ScanFacts facts;
  facts.judged = true;
  // Host 2 is left out here but does get a kind below, so the test can tell that the kind of an
  // unseen device is kept out of its cell.
  facts.seen = {Mac(1), Mac(3)};
  facts.isNew = {Mac(3)};
  facts.moved = {Mac(1)};
  facts.gone = {Mac(2)};
  facts.conflict = {Mac(1), Mac(3)};
  facts.kinds = {{Mac(1), QStringLiteral("服务器/存储")}, {Mac(2), QStringLiteral("打印机")}};
  // The facts are handed over before the window opens, so the filter already has them when the
  // list is first filled.
  f.window->SetScan(facts);
  views::DeviceFilter filter;
  filter.fact = static_cast<views::DeviceFact>(fact);
  // With no hosts named the set stays empty, which means no limit by device, not a list without
  // rows.
  for (int host : only) filter.macs.insert(Mac(host));
  QVERIFY(f.Open(filter));
  f.window->Grid()->sortByColumn(views::kMacColumn, Qt::AscendingOrder);
  QCOMPARE(f.ShownColumn(views::kMacColumn), macs);
  QCOMPARE(f.window->FilterLabel()->text(), said);
  // isVisibleTo asks whether the button would show if the window did, so the check does not depend
  // on how the platform maps windows.
  QVERIFY(f.window->ShowAllButton()->isVisibleTo(f.window.get()));
  // What this scan saw, and the kind only of a device it saw.
  const auto& model = f.window->Model();
  QCOMPARE(model.Row(model.RowOf(Mac(1))).cells[views::kSeenColumn], QStringLiteral("见到"));
  QCOMPARE(model.Row(model.RowOf(Mac(2))).cells[views::kSeenColumn], QStringLiteral("未见到"));
  QCOMPARE(model.Row(model.RowOf(Mac(1))).cells[views::kKindColumn], QStringLiteral("服务器/存储"));
  QCOMPARE(model.Row(model.RowOf(Mac(2))).cells[views::kKindColumn], QString());
  // "显示全部" lifts it.
  QTest::mouseClick(f.window->ShowAllButton(), Qt::LeftButton);
  QCOMPARE(f.window->Shown().rowCount(), 3);
  QVERIFY(f.window->FilterLabel()->isHidden());
}

void DeviceListWindowTest::rowMenu() {
  Fixture f;
  QVERIFY(f.Open());
  f.window->Grid()->sortByColumn(views::kMacColumn, Qt::AscendingOrder);
  // The argument is a row as shown, hence the sort just before: rows 0, 1, 2 are hosts 1, 2, 3.
  std::unique_ptr<QMenu> menu = f.window->RowMenu(2);  // host 3, no name
  QVERIFY(menu);
  for (const char* name : {"Wake", "CopyAddress", "CopyMac", "NameDevice", "Forget"})
    QVERIFY2(f.Entry(*menu, name) && f.Entry(*menu, name)->isEnabled(), name);
  // The entry stays in the menu but is disabled, because this device has no name to copy.
  QVERIFY(!f.Entry(*menu, "CopyName")->isEnabled());
  f.Entry(*menu, "CopyMac")->trigger();
  QCOMPARE(QGuiApplication::clipboard()->text(), MacText(3));
  f.Entry(*menu, "CopyAddress")->trigger();
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.0.2.100"));
  f.Entry(*menu, "Wake")->trigger();
  // The command has run by the time trigger returns, so no wait is needed.
  QCOMPARE(f.woken.size(), std::size_t{1});
  QCOMPARE(f.woken[0].first, QStringLiteral("192.0.2.100"));
  QCOMPARE(f.woken[0].second.mac, Mac(3));
  // Three devices fill rows 0 to 2; for row 3 the window gives no menu at all.
  QVERIFY(!f.window->RowMenu(3));  // past the end
}

void DeviceListWindowTest::forgetAskedAndUndone_data() {
  QTest::addColumn<bool>("answer");
  QTest::addColumn<bool>("undo");
  QTest::newRow("no: nothing forgotten") << false << false;
  QTest::newRow("yes: forgotten") << true << false;
  QTest::newRow("yes, then undone") << true << true;
}

void DeviceListWindowTest::forgetAskedAndUndone() {
  QFETCH(bool, answer);
  QFETCH(bool, undo);
  Fixture f;
  f.answer = answer;
  QVERIFY(f.Open());
  f.window->Grid()->sortByColumn(views::kMacColumn, Qt::AscendingOrder);
  // A full copy from the file, kept to compare with the device after the undo. The dereference
  // relies on host 1 having been stored by the fixture.
  const inventory::Device before = *f.Stored(1);
  std::unique_ptr<QMenu> menu = f.window->RowMenu(0);
  f.Entry(*menu, "Forget")->trigger();
  // The question is asked before trigger returns and exactly once; only the deletion itself has to
  // be waited for.
  QCOMPARE(f.asked.size(), 1);
  QVERIFY2(f.asked[0].contains(QStringLiteral("财务NAS（%1）").arg(MacText(1))),
           qPrintable(f.asked[0]));
  QVERIFY(QTest::qWaitFor([&] { return f.window->Idle(); }));
  QCOMPARE(f.Stored(1).has_value(), !answer);
  QCOMPARE(f.window->Model().RowOf(Mac(1)) >= 0, !answer);
  QCOMPARE(f.window->UndoBar()->isVisibleTo(f.window.get()), answer);
  // The cases share one path and leave it early: a refusal ends here, and a deletion without undo
  // ends after the count is checked.
  if (!answer) return;
  QCOMPARE(f.window->UndoLabel()->text(),
           QStringLiteral("已从设备清单中删除 财务NAS（%1）").arg(MacText(1)));
  QCOMPARE(f.window->CountLabel()->text(), QStringLiteral("共 2 台设备"));
  if (!undo) return;
  QTest::mouseClick(f.window->UndoButton(), Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return f.window->Idle(); }));
  // Back as it was: first seen, names and note.
  QCOMPARE(*f.Stored(1), before);
  QVERIFY(f.window->Model().RowOf(Mac(1)) >= 0);
  QVERIFY(f.window->UndoBar()->isHidden());
  QVERIFY(f.window->ProblemLabel()->isHidden());
}

void DeviceListWindowTest::undoLastsWhileOpen() {
  Fixture f;
  QVERIFY(f.Open());
  // Row 0 is host 3, since the list opens with the latest seen on top; that is why the file is
  // asked for host 3 at the end.
  f.window->ForgetShownRow(0);
  QVERIFY(QTest::qWaitFor([&] { return f.window->Idle(); }));
  QVERIFY(f.window->UndoBar()->isVisibleTo(f.window.get()));
  f.window->close();
  // Checked without a wait: closing the window has to hide the bar at once.
  QVERIFY(f.window->UndoBar()->isHidden());
  // Nothing to undo after the window was closed.
  f.window->UndoForget();
  // Gives a restore started by mistake the time to reach the file; without the wait the last check
  // could pass too early.
  QVERIFY(QTest::qWaitFor([&] { return f.window->Idle(); }));
  QVERIFY(!f.Stored(3));
}

void DeviceListWindowTest::nameAndNote_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("note");
  QTest::addColumn<QString>("refusal");  // empty: saved
  QTest::newRow("a name and a note") << "财务打印机"
                                     << "三楼\n走廊"
                                     << "";
  // An empty name is allowed and means no name of the user's own, whereas a name of spaces is
  // refused below.
  QTest::newRow("both cleared") << ""
                                << ""
                                << "";
  // Exactly at the limit. In UTF-8 this character takes three bytes, so 64 of them are 192 bytes:
  // the limit counts characters, not bytes.
  QTest::newRow("64 characters") << QString(64, QChar(u'名')) << ""
                                 << "";
  QTest::newRow("65 characters") << QString(65, QChar(u'名')) << ""
                                 << "名称超过64个字符，未保存。";
  QTest::newRow("note of 1000") << "x" << QString(1000, QChar(u'a')) << "";
  QTest::newRow("note of 1001") << "x" << QString(1001, QChar(u'a'))
                                << "备注超过1000个字符，未保存。";
  const QString invisible = QStringLiteral(
      "名称或备注含有不可见字符或改变文字方向的字符（名称也不能只有空格），未保存。");
  // U+202E turns the direction of the text after it, so a name could read differently from what is
  // stored.
  QTest::newRow("direction change") << QStringLiteral("abc\u202Etxt") << "" << invisible;
  // U+200B is a space of zero width; the rule covers the note as well as the name.
  QTest::newRow("invisible in the note") << "x" << QStringLiteral("a\u200Bb") << invisible;
  QTest::newRow("spaces only") << "   "
                               << "" << invisible;
}

void DeviceListWindowTest::nameAndNote() {
  QFETCH(QString, label);
  QFETCH(QString, note);
  QFETCH(QString, refusal);
  Fixture f;
  QVERIFY(f.Open());
  const inventory::Device before = *f.Stored(2);
  f.window->EditDevice(Mac(2));
  // QPointer turns null when the dialog is deleted, which lets the test see the deletion without
  // touching a dead object.
  QPointer<views::DeviceLabelDialog> dialog = f.window->LabelDialog();
  QVERIFY(dialog && dialog->isVisible());
  dialog->LabelEdit()->setText(label);
  dialog->NoteEdit()->setPlainText(note);
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  if (!refusal.isEmpty()) {
    // Said in the dialog, which stays open; nothing saved.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->ProblemLabel()->text(), refusal);
    // Lets any write that was started reach the file first, so the comparison shows that nothing
    // was saved.
    QVERIFY(QTest::qWaitFor([&] { return f.window->Idle(); }));
    QCOMPARE(*f.Stored(2), before);
    dialog->reject();
    return;
  }
  // Retries while the event loop runs, since the dialog need not be gone as soon as the click
  // returns.
  QTRY_VERIFY(!dialog);  // closed and gone
  QVERIFY(QTest::qWaitFor([&] { return f.window->Idle(); }));
  const inventory::Device after = *f.Stored(2);
  QCOMPARE(QString::fromStdString(after.label), label);
  // The file keeps the line break of "三楼\n走廊" as typed.
  QCOMPARE(QString::fromStdString(after.note), note);
  const auto& model = f.window->Model();
  QCOMPARE(model.Row(model.RowOf(Mac(2))).cells[views::kLabelColumn], label);
}

void DeviceListWindowTest::exportShownRows_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("kind");
  QTest::newRow("| text") << "devices.txt"
                          << "text";
  QTest::newRow("Excel 2003") << "devices.xls"
                              << "xls";
  QTest::newRow("Excel 2007") << "devices.xlsx"
                              << "xlsx";
}

void DeviceListWindowTest::exportShownRows() {
  QFETCH(QString, fileName);
  QFETCH(QString, kind);
  Fixture f;
  QVERIFY(f.Open());
  f.window->Grid()->sortByColumn(views::kAddressColumn, Qt::AscendingOrder);
  Type(*f.window->FilterEdit(), QStringLiteral("192.0.2.1"));  // .10 and .100
  const exporting::Grid grid = f.window->GridTexts();
  QCOMPARE(grid.size(), std::size_t{3});
  QCOMPARE(grid[0][views::kLabelColumn], std::string("我的命名"));
  QCOMPARE(grid[1][views::kAddressColumn], std::string("192.0.2.10"));
  QCOMPARE(grid[2][views::kAddressColumn], std::string("192.0.2.100"));
  const QString path = f.folder.filePath(fileName);
  // The path the fake dialog will return; it has to be set before the click, which asks for it.
  FakeOf(f.window->ExportDialog()).answers = {path};
  QTest::mouseClick(f.window->ExportButton(), Qt::LeftButton);
  QVERIFY(f.boxes.shown.empty());
  // Read right after the click, so the export must have written and closed the file by then.
  const std::string bytes = ReadBytes(path);
  if (kind == QLatin1String("text")) {
    // A line a row, each cell ended by "|", code page 936.
    QStringList lines = QString::fromLocal8Bit(bytes).split(QStringLiteral("\r\n"));
    // Header, .10 and .100 make three lines. The note of host 1 has a line break of its own, which
    // must not start another row.
    QCOMPARE(lines.size(), 4);  // and the empty one after the last line break
    // The cells are searched for in the raw bytes. They are plain ASCII, so the check does not
    // depend on the code page, and an empty cell still has its separator, hence "||".
    QVERIFY(bytes.find("|00-11-22-33-44-01|Synology||192.0.2.10|") != std::string::npos);
    QVERIFY(bytes.find("|Apple||192.0.2.100|") != std::string::npos);
    // The name of host 2, which the filter hides; the export must leave out hidden rows.
    QVERIFY(bytes.find("printer") == std::string::npos);
  } else {
    QCOMPARE(FileKind(bytes), kind);
  }
}

void DeviceListWindowTest::unusableInventory_data() {
  QTest::addColumn<QByteArray>("contents");  // of the file; empty: the folder is a file
  QTest::addColumn<QString>("said");         // the start of what the list says
  // The empty text also selects the branch in the test where the bad file is moved aside and its
  // new name is looked for.
  QTest::newRow("not an inventory") << QByteArray("not a database, just text\n") << "";
  QTest::newRow("folder is a file") << QByteArray() << "设备清单无法读取：";
}

void DeviceListWindowTest::unusableInventory() {
  QFETCH(QByteArray, contents);
  QFETCH(QString, said);
  // Starts without devices. The fixture still fills its usual path, but the window never reads it,
  // as path is changed before Open.
  Fixture f(std::vector<inventory::Device>{});
  QString path;
  if (contents.isEmpty()) {
    // Where the inventory's folder should be lies a file.
    QFile blocker(f.folder.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // The empty file remains, so "blocker/devices.db" cannot be created: its parent is not a
    // folder.
    blocker.close();
    path = f.folder.filePath(QStringLiteral("blocker/devices.db"));
  } else {
    path = f.folder.filePath(QStringLiteral("bad.db"));
    QFile bad(path);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The file object goes out of scope right after this, which flushes and closes the file before
    // the window opens it.
    bad.write(contents);
  }
  f.path = path.toStdString();
  QVERIFY(f.Open());
  const QString problem = f.window->ProblemLabel()->text();
  QVERIFY(f.window->ProblemLabel()->isVisibleTo(f.window.get()));
  // Every text starts with an empty one, so the separate check for an empty message is what counts
  // in the first case.
  QVERIFY2(problem.startsWith(said) && !problem.isEmpty(), qPrintable(problem));
  if (said.isEmpty()) {
    // Moved aside and replaced: where the old file went, and an empty list.
    QVERIFY2(problem.contains(QStringLiteral("bad.db.bad-")), qPrintable(problem));
    QCOMPARE(f.window->Model().rowCount(), 0);
  } else {
    QVERIFY(problem.contains(QStringLiteral("检测照常进行")));
  }
  // The list stays usable: a filter over nothing, no box.
  Type(*f.window->FilterEdit(), QStringLiteral("x"));
  // The trouble is told in the list's own label and must not raise a message box as well.
  QVERIFY(f.boxes.shown.empty());
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DeviceListWindowTest)
#include "tst_DeviceListWindow.moc"
