// The device inventory in the main window, against a real inventory file in
// the test's own state folder: the new device's badge on the rendered pixels,
// the new and moved tooltips, the summary above the list, the device list
// filtered to the gone devices and its export, the row menu (copy, wake, forget), an inventory that
// another program holds locked (the window goes on meanwhile), and one that
// cannot be written (a message; the results stay shown).
// On a real X display, ZARVENT_INVENTORY_SHOT=FILE leaves a picture of the
// screen after the scan (its root window), to look at the badge.
#include <sqlite3.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <set>

#include "DeviceInventory.h"
#include "DeviceLabelDialog.h"
#include "DeviceListWindow.h"
#include "DeviceTexts.h"
#include "ExportBytes.h"
#include "FakeSaveDialog.h"
#include "HostIcons.h"
#include "MainWindowHarness.h"
#include "ResultListView.h"
#include "ScanTexts.h"
#include "SecondaryWindows.h"
#include "SummaryClicks.h"
#include "TestRecords.h"

using namespace zarvent;
using namespace zarvent::testing;

namespace {

// When the earlier scan saw the devices: 2023-11-15 06:13:20 in Shanghai
// (the test runs with TZ=Asia/Shanghai, so local time is UTC+8).
constexpr std::int64_t kEarlier = 1700000000;
const QString kEarlierLocal = QStringLiteral("2023-11-15 06:13:20");

std::string FakeMacText(int host) {
  return probe::FormatMac({0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(host)});
}

// The scan 192.0.2.1 to .5, where .1, .2, .4 and .5 answer; before it, the
// inventory saw host 1's MAC at .1, host 2's at .9 and host 3's at .3:
// host 1 is known, host 2 moved from .9, host 3 is gone, hosts 4 and 5 are new.
struct InventoryScan {
  MainWindowHarness h;
  app::SecondaryWindows* windows = nullptr;

  InventoryScan() {
    h.prober.answering = {"192.0.2.1", "192.0.2.2", "192.0.2.4", "192.0.2.5"};
    h.keepsInventory = true;
    h.CreateShown();
    windows = app::AttachSecondaryWindows(*h.window, FakeViewServices(h.boxes));
  }

  std::string InventoryPath() const { return inventory::DeviceInventory::DefaultPath(); }

  void RecordEarlierScan() {
    inventory::DeviceInventory(InventoryPath())
        .Record({HostRecord("192.0.2.1", true, "host-1", FakeMacText(1)),
                 HostRecord("192.0.2.9", true, "host-2", FakeMacText(2)),
                 HostRecord("192.0.2.3", true, "printer", FakeMacText(3), "Brother")},
                kEarlier);
  }

  // Runs the scan of prefix (as typed) and waits for the inventory's answer.
  void Scan(const QString& prefix = QStringLiteral("192.0.2")) {
    h.Fill(prefix, QStringLiteral("1"), QStringLiteral("5"));
    h.window->RunQuery();
    QTRY_VERIFY(!h.window->ScanRunning());
    QTRY_VERIFY(h.window->InventoryIdle());
  }

  QString ToolTip(int row, int column) const {
    const std::vector<QRect> cells = h.window->ResultList()->CellRects(row);
    return h.window->ResultList()->ToolTipAt(cells.at(static_cast<std::size_t>(column)).center());
  }

  // The middle of the summary's part of fact, on the label.
  QPoint SummaryPartMiddle(texts::ChangeFact fact) const {
    const QLabel* label = h.window->InventorySummaryLabel();
    const auto parts = texts::ChangeSummaryParts(*h.window->Changes(), Conflicts());
    for (const app::PartSpan& span : app::SummaryPartSpans(parts, label->fontMetrics()))
      if (span.fact == fact)
        return {label->contentsRect().left() + (span.left + span.right) / 2, label->height() / 2};
    return {-1, -1};
  }

  int Conflicts() const {
    int n = 0;
    for (const scan::ResultRecord& record : *h.window->Results().Records())
      n += record.Conflict() ? 1 : 0;
    return n;
  }

  QAction* MenuAction(QMenu& menu, const char* name) {
    return menu.findChild<QAction*>(QLatin1String(name));
  }
};

bool IsBadgeBlue(QRgb p) { return qBlue(p) > 180 && qRed(p) < 80 && qGreen(p) < 160; }

// The badge's pixels where the delegate puts it on a row's icon.
int BadgePixels(const QImage& image, const QRect& firstCell) {
  const QPoint icon(firstCell.left() + 7, firstCell.top() + (firstCell.height() - 16) / 2);
  const QRect badge(app::NewDeviceBadgePlace(icon),
                    QSize(app::kNewDeviceBadgeSize, app::kNewDeviceBadgeSize));
  int blue = 0;
  for (int y = badge.top(); y <= badge.bottom(); ++y)
    for (int x = badge.left(); x <= badge.right(); ++x)
      if (image.valid(x, y) && IsBadgeBlue(image.pixel(x, y))) ++blue;
  return blue;
}

}  // namespace

class DeviceInventoryWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void badge_data();
  void badge();
  void badgeReadsOverEveryIcon();
  void toolTips_data();
  void toolTips();
  void summaryAndNotification();
  void firstScanFindsEveryDeviceNew();
  void macFloodSaidAndNotRecorded();
  void goneListAndExport();
  void summaryCountsEachFactAndOpensItsList();
  void boundedGoneListSaysWhatItLeftOut();
  void deviceListOfEachFact_data();
  void deviceListOfEachFact();
  void nameFromRowMenu();
  void copyFromRowMenu_data();
  void copyFromRowMenu();
  void wake_data();
  void wake();
  void forget();
  void notation_data();
  void notation();
  void failingInventory_data();
  void failingInventory();
  void corruptFileMovedAside();
  void damageFoundWhileRecording();
  void lockedByAnotherProgram_data();
  void lockedByAnotherProgram();
};

void DeviceInventoryWindowTest::badge_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<bool>("badge");
  QTest::newRow("known at its address") << 0 << false;
  QTest::newRow("moved") << 1 << false;
  QTest::newRow("gone (no answer)") << 2 << false;
  QTest::newRow("new") << 3 << true;
  QTest::newRow("second new") << 4 << true;
}

void DeviceInventoryWindowTest::badge() {
  QFETCH(int, row);
  QFETCH(bool, badge);
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan();
  app::ResultListView* list = lab.h.window->ResultList();
  QCOMPARE(list->Rows().index(row, 0).data(app::kNewDeviceRole).toBool(), badge);
  list->scrollTo(list->Rows().index(row, 0));
  const QImage image = list->viewport()->grab().toImage();
  const int blue = BadgePixels(image, list->CellRects(row).front());
  // A third of the badge's square is its blue: a disc, less the plus and ring.
  if (badge)
    QVERIFY2(blue >= app::kNewDeviceBadgeSize * app::kNewDeviceBadgeSize / 3,
             qPrintable(QString::number(blue)));
  else
    QCOMPARE(blue, 0);
}

// None of the three state icons carries the badge's blue, so it tells a new
// device apart whatever its state.
void DeviceInventoryWindowTest::badgeReadsOverEveryIcon() {
  for (scan::Presence presence :
       {scan::Presence::Answered, scan::Presence::Unreachable, scan::Presence::ArpOnly}) {
    const QImage& icon = app::HostIconImage(presence);
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) QVERIFY(!IsBadgeBlue(icon.pixel(x, y)));
  }
  const QImage& badge = app::NewDeviceBadgeImage();
  int blue = 0;
  for (int y = 0; y < badge.height(); ++y)
    for (int x = 0; x < badge.width(); ++x) blue += IsBadgeBlue(badge.pixel(x, y)) ? 1 : 0;
  QVERIFY2(blue >= badge.width() * badge.height() / 3, qPrintable(QString::number(blue)));
}

void DeviceInventoryWindowTest::toolTips_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("tip");
  const QString moved =
      QStringLiteral("设备已换地址：此前在 192.0.2.9，最后一次在那里见到：") + kEarlierLocal;
  QTest::newRow("new, over the address") << 3 << 1 << QStringLiteral("新设备：首次发现");
  QTest::newRow("new, over the state") << 4 << 2 << QStringLiteral("新设备：首次发现");
  QTest::newRow("new: over the name, its source only")
      << 3 << scan::kNameCell << QStringLiteral("名称来源：DNS/hosts");
  QTest::newRow("new: over the MAC, its vendor only") << 3 << scan::kMacCell << QString();
  // With what the inventory knew of it (no vendor known).
  const QString movedKnown =
      moved + QStringLiteral("\n设备清单中的名称：host-2（名称来源：DNS/hosts）");
  QTest::newRow("moved, over the address") << 1 << 1 << movedKnown;
  QTest::newRow("moved, over the icon") << 1 << 0 << movedKnown;
  QTest::newRow("known: nothing over the address") << 0 << 1 << QString();
  QTest::newRow("known: the name's source only")
      << 0 << scan::kNameCell << QStringLiteral("名称来源：DNS/hosts");
  const QString gone =
      QStringLiteral("已离线：此前在此地址的设备 00-11-22-33-44-03，最后见到：") + kEarlierLocal +
      QStringLiteral("\n设备清单中的名称：printer（名称来源：DNS/hosts）\n厂商：Brother");
  QTest::newRow("gone: the device last seen there, over the address") << 2 << 1 << gone;
  QTest::newRow("gone: the same over the state") << 2 << 2 << gone;
  QTest::newRow("gone: nothing over the MAC") << 2 << scan::kMacCell << QString();
}

void DeviceInventoryWindowTest::toolTips() {
  QFETCH(int, row);
  QFETCH(int, column);
  QFETCH(QString, tip);
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan();
  QCOMPARE(lab.ToolTip(row, column), tip);
}

void DeviceInventoryWindowTest::summaryAndNotification() {
  InventoryScan lab;
  lab.RecordEarlierScan();
  std::vector<int> judged;
  QObject::connect(
      lab.h.window.get(), &app::MainWindow::DevicesJudged,
      [&](const inventory::ScanChanges& changes) { judged.push_back(changes.NewCount()); });
  QVERIFY(!lab.h.window->InventorySummaryLabel()->isVisible());
  lab.Scan();
  QLabel* summary = lab.h.window->InventorySummaryLabel();
  QVERIFY(summary->isVisible());
  QCOMPARE(summary->text(), QStringLiteral("新设备 2 · 换地址 1 · 已离线 1"));
  QCOMPARE(judged, std::vector<int>{2});
  // Above the rows, inside the window.
  const QRect onWindow(summary->mapTo(lab.h.window.get(), QPoint()), summary->size());
  QVERIFY(lab.h.window->rect().contains(onWindow));
  QVERIFY(onWindow.bottom() < lab.h.window->ResultList()->mapTo(lab.h.window.get(), QPoint()).y() +
                                  lab.h.window->ResultList()->header()->height());
  QVERIFY(lab.h.boxes.shown.empty());
  if (const QString shot = qEnvironmentVariable("ZARVENT_INVENTORY_SHOT"); !shot.isEmpty()) {
    QTest::qWait(500);  // the window manager's frame and the first paint
    // The root window as the X server holds it, as import -window root takes it.
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));
  }

  // The same scan again: nothing is new, host 3 is still gone, host 2 is home.
  lab.Scan();
  QCOMPARE(summary->text(), QStringLiteral("新设备 0 · 已离线 1"));
  QCOMPARE(judged, (std::vector<int>{2, 0}));
  QCOMPARE(lab.ToolTip(3, 1), QString());
}

void DeviceInventoryWindowTest::firstScanFindsEveryDeviceNew() {
  InventoryScan lab;
  lab.Scan();
  QCOMPARE(lab.h.window->InventorySummaryLabel()->text(), QStringLiteral("新设备 4 · 已离线 0"));
  QVERIFY(QFile::exists(QString::fromStdString(lab.InventoryPath())));
  QCOMPARE(inventory::DeviceInventory(lab.InventoryPath()).Devices().size(), std::size_t{4});
}

// Addresses answered by more MACs than a real device shows: the summary says
// so, and none of their new MACs is recorded; the others are.
void DeviceInventoryWindowTest::macFloodSaidAndNotRecorded() {
  InventoryScan lab;
  lab.h.prober.seesArp = true;
  for (std::uint8_t i = 0; i < 8; ++i) {
    lab.h.prober.arp["192.0.2.4"].push_back({0x02, 0xee, 0, 0, 4, i});
    lab.h.prober.arp["192.0.2.5"].push_back({0x02, 0xee, 0, 0, 5, i});
  }
  lab.Scan();
  const QString summary = lab.h.window->InventorySummaryLabel()->text();
  // Each flooded address shows several MACs: a conflict on its row and here.
  QVERIFY2(summary.startsWith(QStringLiteral("新设备 4 · 已离线 0 · IP冲突 2 · "
                                             "该网络有设备以大量不同的MAC应答ARP（本次检测见到 ")),
           qPrintable(summary));
  QVERIFY2(summary.contains(QStringLiteral(" 台新设备未记入设备清单")), qPrintable(summary));
  std::set<std::string> recorded;
  for (const inventory::Device& device : inventory::DeviceInventory(lab.InventoryPath()).Devices())
    recorded.insert(device.address);
  QCOMPARE(recorded, (std::set<std::string>{"192.0.2.1", "192.0.2.2"}));
}

// A second device on .5: the summary counts the conflict, each part opens
// the device list on its fact, and neither device
// at .5 is recorded under the name the address answered.
void DeviceInventoryWindowTest::summaryCountsEachFactAndOpensItsList() {
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.h.prober.seesArp = true;
  lab.h.prober.arp["192.0.2.5"] = {*probe::ParseMac(FakeMacText(5)),
                                   *probe::ParseMac("00-11-22-33-44-55")};
  lab.Scan();
  QLabel* summary = lab.h.window->InventorySummaryLabel();
  QCOMPARE(summary->text(), QStringLiteral("新设备 2 · 换地址 1 · 已离线 1 · IP冲突 1"));
  QVERIFY(lab.ToolTip(4, 1).startsWith(QStringLiteral("IP地址冲突\n")));
  views::DeviceListWindow* list = lab.windows->Devices();
  // Between two parts: nothing.
  const QPoint newPart = lab.SummaryPartMiddle(texts::ChangeFact::New);
  const QPoint movedPart = lab.SummaryPartMiddle(texts::ChangeFact::Moved);
  QTest::mouseClick(summary, Qt::LeftButton, {}, (newPart + movedPart) / 2);
  QCoreApplication::processEvents();
  QVERIFY(!list->isVisible());
  // Each part opens the device list on its fact.
  const std::pair<texts::ChangeFact, views::DeviceFact> parts[] = {
      {texts::ChangeFact::New, views::DeviceFact::New},
      {texts::ChangeFact::Moved, views::DeviceFact::Moved},
      {texts::ChangeFact::Conflict, views::DeviceFact::Conflict},
      {texts::ChangeFact::Gone, views::DeviceFact::Gone}};
  for (const auto& [fact, shown] : parts) {
    const QPoint middle = lab.SummaryPartMiddle(fact);
    QVERIFY(summary->rect().contains(middle));
    QTest::mouseClick(summary, Qt::LeftButton, {}, middle);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->Shown().Filter().fact, shown);
  }

  inventory::DeviceInventory recorded(lab.InventoryPath());
  for (const char* mac : {"00-11-22-33-44-05", "00-11-22-33-44-55"}) {
    const std::optional<inventory::Device> device = recorded.FindByMac(*probe::ParseMac(mac));
    QVERIFY2(device, mac);
    QCOMPARE(device->address, std::string("192.0.2.5"));
    QCOMPARE(device->name, std::string());
  }
  QCOMPARE(recorded.FindByMac(*probe::ParseMac(FakeMacText(4)))->name, std::string("host-4"));
}

void DeviceInventoryWindowTest::goneListAndExport() {
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan();
  views::DeviceListWindow* list = lab.windows->Devices();
  QVERIFY(!list->isVisible());
  // A click on the summary's gone part opens the device list on the gone devices.
  QTest::mouseClick(lab.h.window->InventorySummaryLabel(), Qt::LeftButton, {},
                    lab.SummaryPartMiddle(texts::ChangeFact::Gone));
  QTRY_VERIFY(list->isVisible());
  QTRY_VERIFY(list->Idle());
  QCOMPARE(list->Shown().Filter().fact, views::DeviceFact::Gone);
  const exporting::Grid grid = list->GridTexts();
  QCOMPARE(grid.size(), std::size_t{2});
  QCOMPARE(grid[1][views::kNameColumn], std::string("printer"));
  QCOMPARE(grid[1][views::kMacColumn], FakeMacText(3));
  QCOMPARE(grid[1][views::kVendorColumn], std::string("Brother"));
  QCOMPARE(grid[1][views::kAddressColumn], std::string("192.0.2.3"));
  QCOMPARE(grid[1][views::kLastSeenColumn], kEarlierLocal.toStdString());
  QCOMPARE(grid[1][views::kSeenColumn], std::string("未见到"));

  // The "|" text export, as the other lists write it (code page 936).
  const QString path = lab.h.folder.filePath(QStringLiteral("gone.txt"));
  FakeOf(list->ExportDialog()).answers = {path};
  QTest::mouseClick(list->ExportButton(), Qt::LeftButton);
  const std::string text = ReadBytes(path);
  QVERIFY2(text.find("|printer|") != std::string::npos, text.c_str());
  QVERIFY(text.find("|" + FakeMacText(3) + "|Brother|") != std::string::npos);
  // And a workbook.
  const QString book = lab.h.folder.filePath(QStringLiteral("gone.xlsx"));
  FakeOf(list->ExportDialog()).answers = {book};
  QTest::mouseClick(list->ExportButton(), Qt::LeftButton);
  QCOMPARE(FileKind(ReadBytes(book)), QStringLiteral("xlsx"));
  QVERIFY(lab.h.boxes.shown.empty());

  // The row menu opens it too.
  list->hide();
  std::unique_ptr<QMenu> menu = lab.h.window->RowMenu(0);
  QAction* open = lab.MenuAction(*menu, "GoneDevices");
  QVERIFY(open && open->isEnabled());
  open->trigger();
  QTRY_VERIFY(list->isVisible());
}

// A gone list the inventory bounded says how many gone devices it does not
// list.
void DeviceInventoryWindowTest::boundedGoneListSaysWhatItLeftOut() {
  InventoryScan lab;
  lab.RecordEarlierScan();
  views::DeviceListWindow* list = lab.windows->Devices();
  views::ScanFacts facts;
  facts.judged = true;
  facts.gone = {*probe::ParseMac(FakeMacText(3))};
  facts.goneLeftOut = 1499;
  list->SetScan(facts);
  lab.windows->ShowDevices({views::DeviceFact::Gone, {}});
  QTRY_VERIFY(list->Idle());
  QTRY_COMPARE(list->CountLabel()->text(),
               QStringLiteral("共 3 台设备，显示 1 台，另有 1499 台已离线设备未列出"));
}

// The device list opened on each fact of the scan, as the summary's parts
// and the notifications open it.
void DeviceInventoryWindowTest::deviceListOfEachFact_data() {
  QTest::addColumn<int>("fact");
  QTest::addColumn<QList<int>>("hosts");  // shown, by MAC
  QTest::newRow("every device") << int(views::DeviceFact::All) << QList<int>{1, 2, 3, 4, 5};
  QTest::newRow("new") << int(views::DeviceFact::New) << QList<int>{4, 5};
  QTest::newRow("moved") << int(views::DeviceFact::Moved) << QList<int>{2};
  QTest::newRow("gone") << int(views::DeviceFact::Gone) << QList<int>{3};
  QTest::newRow("conflict") << int(views::DeviceFact::Conflict) << QList<int>{};
}

void DeviceInventoryWindowTest::deviceListOfEachFact() {
  QFETCH(int, fact);
  QFETCH(QList<int>, hosts);
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan();
  lab.windows->ShowDevices({static_cast<views::DeviceFact>(fact), {}});
  views::DeviceListWindow* list = lab.windows->Devices();
  QTRY_VERIFY(list->isVisible());
  QTRY_VERIFY(list->Idle());
  list->Grid()->sortByColumn(views::kMacColumn, Qt::AscendingOrder);
  QStringList shown, expected;
  for (int r = 0; r < list->Shown().rowCount(); ++r)
    shown << list->Shown().index(r, views::kMacColumn).data().toString();
  for (int host : hosts) expected << QString::fromStdString(FakeMacText(host));
  QCOMPARE(shown, expected);
  // Whether this scan saw each one.
  const views::DeviceListModel& model = list->Model();
  QCOMPARE(model.Row(model.RowOf(*probe::ParseMac(FakeMacText(4)))).cells[views::kSeenColumn],
           QStringLiteral("见到"));
  QCOMPARE(model.Row(model.RowOf(*probe::ParseMac(FakeMacText(3)))).cells[views::kSeenColumn],
           QStringLiteral("未见到"));
}

// "命名设备…" opens the device list on the row's device and its dialog; what
// is saved there is the inventory's.
void DeviceInventoryWindowTest::nameFromRowMenu() {
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan();
  std::unique_ptr<QMenu> menu = lab.h.window->RowMenu(0);  // host 1
  QAction* name = lab.MenuAction(*menu, "NameDevice");
  QVERIFY(name && name->isEnabled());
  name->trigger();
  views::DeviceListWindow* list = lab.windows->Devices();
  QTRY_VERIFY(list->LabelDialog() && list->LabelDialog()->isVisible());
  QCOMPARE(list->Shown().rowCount(), 1);
  list->LabelDialog()->LabelEdit()->setText(QStringLiteral("财务打印机"));
  list->LabelDialog()->accept();
  QTRY_VERIFY(list->Idle());
  QCOMPARE(inventory::DeviceInventory(lab.InventoryPath())
               .FindByMac(*probe::ParseMac(FakeMacText(1)))
               ->label,
           std::string("财务打印机"));
  // And the whole list from the same menu.
  menu = lab.h.window->RowMenu(0);
  lab.MenuAction(*menu, "DeviceList")->trigger();
  QTRY_VERIFY(list->Idle());
  QCOMPARE(list->Shown().rowCount(), 5);
}

void DeviceInventoryWindowTest::copyFromRowMenu_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("copied");  // empty: the entry is disabled
  QTest::newRow("address") << 0 << "CopyAddress"
                           << "192.0.2.1";
  QTest::newRow("MAC") << 0 << "CopyMac"
                       << "00-11-22-33-44-01";
  QTest::newRow("name") << 4 << "CopyName"
                        << "host-5";
  QTest::newRow("gone device's MAC from the inventory") << 2 << "CopyMac"
                                                        << "00-11-22-33-44-03";
  QTest::newRow("no name for a silent address") << 2 << "CopyName" << QString();
}

void DeviceInventoryWindowTest::copyFromRowMenu() {
  QFETCH(int, row);
  QFETCH(QString, action);
  QFETCH(QString, copied);
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  std::unique_ptr<QMenu> menu = lab.h.window->RowMenu(row);
  QVERIFY(menu);
  QAction* entry = lab.MenuAction(*menu, action.toLatin1().constData());
  QVERIFY(entry);
  QCOMPARE(entry->isEnabled(), !copied.isEmpty());
  if (copied.isEmpty()) return;
  entry->trigger();
  QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void DeviceInventoryWindowTest::wake_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("failure");  // -1: none; else a wake::WakeError::Kind
  QTest::addColumn<QString>("box");
  QTest::newRow("answering host")
      << 0 << true << -1
      << QStringLiteral(
             "已向 00-11-22-33-44-01 发送唤醒包（广播到 192.0.2.1 所在的网段，UDP端口9）");
  QTest::newRow("gone device, its MAC from the inventory")
      << 2 << true << -1
      << QStringLiteral(
             "已向 00-11-22-33-44-03 发送唤醒包（广播到 192.0.2.3 所在的网段，UDP端口9）");
  QTest::newRow("no local network holds the address")
      << 2 << true << int(wake::WakeError::Kind::NoNetwork)
      << QStringLiteral("无法唤醒：本机没有包含 192.0.2.3 的局域网，唤醒包只能在同一网段内广播");
  QTest::newRow("the network holding the address has no broadcast")
      << 2 << true << int(wake::WakeError::Kind::NoBroadcast)
      << QStringLiteral(
             "无法唤醒：192.0.2.3 所在的网络 192.0.2.2/31（wg0）是点对点链路（前缀 /30 "
             "或更长），没有可用的广播地址；未发送唤醒包");
  QTest::newRow("the socket refused")
      << 0 << true << int(wake::WakeError::Kind::SendFailed)
      << QStringLiteral("无法发送唤醒包到 192.0.2.1 所在的网段：网络不可达");
}

void DeviceInventoryWindowTest::wake() {
  QFETCH(int, row);
  QFETCH(bool, enabled);
  QFETCH(int, failure);
  QFETCH(QString, box);
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan();
  const std::string address = lab.h.window->ResultList()->Rows().RecordAt(row)->address;
  if (failure == int(wake::WakeError::Kind::NoBroadcast))
    lab.h.wakeFails =
        wake::WakeError(address, wake::BroadcastRefusal::PointToPoint, "192.0.2.2/31", "wg0");
  else if (failure >= 0)
    lab.h.wakeFails =
        wake::WakeError(static_cast<wake::WakeError::Kind>(failure), address,
                        failure == int(wake::WakeError::Kind::SendFailed) ? ENETUNREACH : 0);
  std::unique_ptr<QMenu> menu = lab.h.window->RowMenu(row);
  QAction* entry = lab.MenuAction(*menu, "Wake");
  QVERIFY(entry);
  QCOMPARE(entry->text(), QStringLiteral("唤醒 (Wake-on-LAN)"));
  QCOMPARE(entry->isEnabled(), enabled);
  entry->trigger();
  QCOMPARE(lab.h.boxes.shown.size(), std::size_t{1});
  QCOMPARE(lab.h.boxes.shown.front().text, box);
  QCOMPARE(lab.h.boxes.shown.front().icon,
           failure >= 0 ? ui::BoxIcon::Error : ui::BoxIcon::Information);
  if (failure >= 0) {
    QVERIFY(lab.h.wakes.empty());
  } else {
    const probe::MacAddress mac =
        *probe::ParseMac(FakeMacText(std::stoi(address.substr(address.rfind('.') + 1))));
    QCOMPARE(lab.h.wakes, (std::vector<WakeRequest>{{mac, address}}));
  }
}

// Forgetting a gone device takes it out of the inventory and of the list.
void DeviceInventoryWindowTest::forget() {
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan();
  {
    std::unique_ptr<QMenu> menu = lab.h.window->RowMenu(2);  // host 3, gone
    QAction* entry = lab.MenuAction(*menu, "Forget");
    QVERIFY(entry && entry->isEnabled());
    entry->trigger();
  }
  QTRY_VERIFY(lab.h.window->InventoryIdle());
  QVERIFY(
      !inventory::DeviceInventory(lab.InventoryPath()).FindByMac(*probe::ParseMac(FakeMacText(3))));
  QCOMPARE(lab.h.window->InventorySummaryLabel()->text(),
           QStringLiteral("新设备 2 · 换地址 1 · 已离线 0"));
  lab.windows->ShowDevices({views::DeviceFact::Gone, {}});
  QTRY_VERIFY(lab.windows->Devices()->Idle());
  QCOMPARE(lab.windows->Devices()->Shown().rowCount(), 0);
  {
    // Nothing is known of .3 any more: no MAC to copy, wake or forget. A
    // silent address that no device was seen at has none either.
    std::unique_ptr<QMenu> menu = lab.h.window->RowMenu(2);
    QVERIFY(!lab.MenuAction(*menu, "Wake")->isEnabled());
    QVERIFY(!lab.MenuAction(*menu, "Forget")->isEnabled());
    QVERIFY(!lab.MenuAction(*menu, "CopyMac")->isEnabled());
  }
  // A new device forgotten loses its badge; the inventory no longer has it.
  {
    std::unique_ptr<QMenu> menu = lab.h.window->RowMenu(3);
    lab.MenuAction(*menu, "Forget")->trigger();
  }
  QTRY_VERIFY(lab.h.window->InventoryIdle());
  QVERIFY(!lab.h.window->ResultList()->Rows().index(3, 0).data(app::kNewDeviceRole).toBool());
  QCOMPARE(lab.ToolTip(3, 1), QString());
  QVERIFY(
      !inventory::DeviceInventory(lab.InventoryPath()).FindByMac(*probe::ParseMac(FakeMacText(4))));
  QVERIFY(lab.h.boxes.shown.empty());
}

void DeviceInventoryWindowTest::notation_data() {
  QTest::addColumn<QString>("prefix");
  QTest::newRow("hexadecimal") << QStringLiteral("0xC0.0.2");
  QTest::newRow("leading zeros") << QStringLiteral("192.000.002");
  QTest::newRow("dollar and x") << QStringLiteral("$c0.x0.0X2");
  QTest::newRow("signs and a blank") << QStringLiteral("+192. 0.+2");
}

// A prefix typed in another notation names the same addresses: the rows show
// it as typed, the inventory judges the dotted decimal, so nothing looks
// moved, the gone device is found gone, and the next ordinary scan agrees.
void DeviceInventoryWindowTest::notation() {
  QFETCH(QString, prefix);
  InventoryScan lab;
  lab.RecordEarlierScan();
  lab.Scan(prefix);
  const app::ResultListModel& rows = lab.h.window->ResultList()->Rows();
  QCOMPARE(QString::fromStdString(rows.RecordAt(0)->address), prefix + QStringLiteral(".1"));
  QCOMPARE(lab.h.window->InventorySummaryLabel()->text(),
           QStringLiteral("新设备 2 · 换地址 1 · 已离线 1"));
  QCOMPARE(lab.ToolTip(0, 1), QString());
  QCOMPARE(lab.ToolTip(1, 1),
           QStringLiteral("设备已换地址：此前在 192.0.2.9，最后一次在那里见到：") + kEarlierLocal +
               QStringLiteral("\n设备清单中的名称：host-2（名称来源：DNS/hosts）"));
  QCOMPARE(inventory::DeviceInventory(lab.InventoryPath())
               .FindByMac(*probe::ParseMac(FakeMacText(1)))
               ->address,
           std::string("192.0.2.1"));
  {
    // The gone device is the silent row's, and is woken at its address.
    std::unique_ptr<QMenu> menu = lab.h.window->RowMenu(2);
    QVERIFY(lab.MenuAction(*menu, "Forget")->isEnabled());
    lab.MenuAction(*menu, "Wake")->trigger();
  }
  QCOMPARE(lab.h.wakes,
           (std::vector<WakeRequest>{{*probe::ParseMac(FakeMacText(3)), "192.0.2.3"}}));

  lab.Scan();
  QCOMPARE(lab.h.window->InventorySummaryLabel()->text(), QStringLiteral("新设备 0 · 已离线 1"));
  QCOMPARE(lab.ToolTip(1, 1), QString());
}

void DeviceInventoryWindowTest::failingInventory_data() {
  QTest::addColumn<QString>("blocker");
  QTest::addColumn<QString>("message");
  // Root writes into any folder, whatever its mode: a file in the way of the
  // state folder fails for everyone.
  QTest::newRow("a file where the state folder goes")
      << "file" << QStringLiteral("本次检测结果照常显示，但没有记入设备清单。");
  QTest::newRow("read-only state folder")
      << "read-only" << QStringLiteral("设备记录文件或其文件夹不可写（只读或没有权限）");
}

void DeviceInventoryWindowTest::failingInventory() {
  QFETCH(QString, blocker);
  QFETCH(QString, message);
  if (blocker == QLatin1String("read-only") && geteuid() == 0)
    QSKIP("root writes into a read-only folder");
  InventoryScan lab;
  const QString state = lab.h.stateHome.path();
  if (blocker == QLatin1String("file")) {
    QFile in(state + QStringLiteral("/zarvent"));
    QVERIFY(in.open(QIODevice::WriteOnly));
  } else {
    QVERIFY(QFile::setPermissions(state, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  }
  lab.Scan();
  QFile::setPermissions(state,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The message, in plain words, with the error icon.
  QCOMPARE(lab.h.boxes.shown.size(), std::size_t{1});
  QCOMPARE(lab.h.boxes.shown.front().icon, ui::BoxIcon::Error);
  QVERIFY2(lab.h.boxes.shown.front().text.contains(message),
           qPrintable(lab.h.boxes.shown.front().text));
  QVERIFY(lab.h.boxes.shown.front().text.contains(state));
  // The results are shown as without an inventory, with no marks.
  QCOMPARE(lab.h.window->ResultList()->Rows().rowCount(), 5);
  QCOMPARE(lab.h.window->ResultList()->Rows().index(3, 1).data().toString(),
           QStringLiteral("192.0.2.4"));
  QVERIFY(!lab.h.window->ResultList()->Rows().index(3, 0).data(app::kNewDeviceRole).toBool());
  QVERIFY(!lab.h.window->InventorySummaryLabel()->isVisible());
  QVERIFY(!lab.h.window->Changes());
  QCOMPARE(lab.ToolTip(3, 1), QString());
}

// A file that is no inventory is moved aside, the user is told where, and
// the scan is recorded in a new one.
void DeviceInventoryWindowTest::corruptFileMovedAside() {
  InventoryScan lab;
  const QString path = QString::fromStdString(lab.InventoryPath());
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QByteArray garbage(4096, '\x5a');
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(garbage), garbage.size());
  }
  lab.Scan();
  QCOMPARE(lab.h.boxes.shown.size(), std::size_t{1});
  const ui::RecordingMessageBoxes::Box& box = lab.h.boxes.shown.front();
  QCOMPARE(box.icon, ui::BoxIcon::Information);
  QVERIFY2(box.text.startsWith(QStringLiteral("设备记录文件已损坏，已移到：\n")),
           qPrintable(box.text));
  const QString movedTo = box.text.split(QLatin1Char('\n')).value(1);
  QVERIFY(movedTo != path);
  QFile moved(movedTo);
  QVERIFY2(moved.open(QIODevice::ReadOnly), qPrintable(movedTo));
  QCOMPARE(moved.readAll(), garbage);
  QCOMPARE(lab.h.window->InventorySummaryLabel()->text(), QStringLiteral("新设备 4 · 已离线 0"));
}

// Damage that opening does not see (the rows' page) is found while the scan
// is recorded: the box warns, says where the file went and how many devices
// were carried over, and the carried devices are judged as known.
void DeviceInventoryWindowTest::damageFoundWhileRecording() {
  InventoryScan lab;
  lab.RecordEarlierScan();
  QByteArray bytes;
  {
    QFile file(QString::fromStdString(lab.InventoryPath()));
    QVERIFY(file.open(QIODevice::ReadWrite));
    bytes = file.readAll();
    QVERIFY(bytes.size() >= 3 * 4096);
    // Page 2 holds the rows; the address index on page 3 stays whole.
    for (int i = 4096; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  lab.Scan();
  QCOMPARE(lab.h.boxes.shown.size(), std::size_t{1});
  const ui::RecordingMessageBoxes::Box& box = lab.h.boxes.shown.front();
  QCOMPARE(box.icon, ui::BoxIcon::Warning);
  const QString movedTo = box.text.split(QLatin1Char('\n')).value(1);
  QCOMPARE(box.text, views::InventoryDamagedText(movedTo.toStdString(), 3));
  QFile moved(movedTo);
  QVERIFY2(moved.open(QIODevice::ReadOnly), qPrintable(movedTo));
  QCOMPARE(moved.readAll(), bytes);
  // Hosts 1 and 2 were carried (2 moved from .9), 3 is gone: only 4 and 5 are new.
  QCOMPARE(lab.h.window->InventorySummaryLabel()->text(),
           QStringLiteral("新设备 2 · 换地址 1 · 已离线 1"));
}

void DeviceInventoryWindowTest::lockedByAnotherProgram_data() {
  QTest::addColumn<bool>("heldPastTheWait");
  QTest::newRow("released while the window waits") << false;
  QTest::newRow("held past SQLite's busy timeout") << true;
}

// Another program writes the inventory while the scan ends: the scan's rows
// show at once and the window's loop runs on (this test runs on it) while the
// recording waits for the lock off the GUI thread.
void DeviceInventoryWindowTest::lockedByAnotherProgram() {
  QFETCH(bool, heldPastTheWait);
  InventoryScan lab;
  lab.RecordEarlierScan();
  sqlite3* other = nullptr;
  QCOMPARE(sqlite3_open(lab.InventoryPath().c_str(), &other), SQLITE_OK);
  QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  lab.h.Fill(QStringLiteral("192.0.2"), QStringLiteral("1"), QStringLiteral("5"));
  lab.h.window->RunQuery();
  QTRY_VERIFY(!lab.h.window->ScanRunning());
  QCOMPARE(lab.h.window->ResultList()->Rows().rowCount(), 5);
  if (heldPastTheWait) {
    QTRY_VERIFY_WITH_TIMEOUT(lab.h.window->InventoryIdle(), 60000);
  } else {
    QVERIFY(!lab.h.window->InventoryIdle());
    QVERIFY(!lab.h.window->Changes());
  }
  QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  QTRY_VERIFY(lab.h.window->InventoryIdle());
  if (heldPastTheWait) {
    QCOMPARE(lab.h.boxes.shown.size(), std::size_t{1});
    QVERIFY2(lab.h.boxes.shown.front().text.startsWith(
                 QStringLiteral("设备记录文件被另一个程序长时间占用")),
             qPrintable(lab.h.boxes.shown.front().text));
    QVERIFY(!lab.h.window->InventorySummaryLabel()->isVisible());
    QCOMPARE(lab.h.window->ResultList()->Rows().index(4, 1).data().toString(),
             QStringLiteral("192.0.2.5"));
  } else {
    QVERIFY(lab.h.boxes.shown.empty());
    QCOMPARE(lab.h.window->InventorySummaryLabel()->text(),
             QStringLiteral("新设备 2 · 换地址 1 · 已离线 1"));
  }
}

QTEST_MAIN(DeviceInventoryWindowTest)
#include "tst_DeviceInventoryWindow.moc"
