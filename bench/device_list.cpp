// The device list window at scale: 100 000 devices opened, sorted by every
// column and filtered key by key, on the offscreen platform. Prints how long
// each step took (the targets: open under 1 s, a sort or a keystroke under
// 100 ms) and the memory the list holds; no assertion.
//
//   zarvent-device-list-bench [N]                 N devices made up (100 000)
//   zarvent-device-list-bench --inventory PATH    the devices of an inventory
//                                                 file, read as the window reads it
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DeviceInventory.h"
#include "DeviceListWindow.h"
#include "MessageBoxes.h"
#include "ViewServices.h"

namespace {

using namespace zarvent;

// "VmRSS" or "VmHWM" of this process, in kB.
long StatusKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<int>(qstrlen(field)) + 1).trimmed().split(' ')[0].toLong();
  return -1;
}

// Devices as a large office's inventory holds them: names of the usual
// lengths, a few makers, a third named by the user, over a /16.
std::vector<inventory::Device> MadeUp(int count) {
  static const char* const kVendors[] = {"Apple",    "Brother", "Dell",   "HP",     "Intel",
                                         "Synology", "TP-LINK", "Huawei", "Xiaomi", ""};
  std::vector<inventory::Device> devices(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    inventory::Device& d = devices[static_cast<std::size_t>(i)];
    d.mac = {0x00,
             0x1b,
             static_cast<std::uint8_t>(i >> 24),
             static_cast<std::uint8_t>(i >> 16),
             static_cast<std::uint8_t>(i >> 8),
             static_cast<std::uint8_t>(i)};
    d.address = "10.1." + std::to_string((i >> 8) & 0xff) + "." + std::to_string(i & 0xff);
    if (i % 4 != 0) {
      d.name = "host-" + std::to_string(i) + ".office.example.lan";
      d.nameSource = scan::NameSource::Resolver;
    }
    d.vendor = kVendors[i % 10];
    if (i % 3 == 0) d.label = "财务部 工位 " + std::to_string(i);
    if (i % 7 == 0) d.note = "三楼机房";
    d.firstSeen = 1790000000 + i;
    d.lastSeen = 1797000000 - (i * 37) % 500000;
  }
  return devices;
}

// No box is expected; one would only be counted.
struct CountedBoxes : ui::MessageBoxes {
  int shown = 0;
  void Show(QWidget*, const QString&, const QString&, ui::BoxIcon) override { ++shown; }
};

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Runs the events a step left (the view's layout and paint) before the clock stops.
void Settle(views::DeviceListWindow& window) {
  QApplication::processEvents();
  window.grab();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int count = 100000;
  std::string inventoryPath;
  if (argc >= 3 && std::string(argv[1]) == "--inventory")
    inventoryPath = argv[2];
  else if (argc >= 2)
    count = std::atoi(argv[1]);

  CountedBoxes boxes;
  views::ViewServices services;
  services.boxes = &boxes;
  services.newSaveDialog = [] { return std::unique_ptr<views::SaveDialog>(); };
  if (!inventoryPath.empty()) services.inventoryPath = [inventoryPath] { return inventoryPath; };
  const long rssBefore = StatusKb("VmRSS:");

  views::DeviceListWindow window(services);
  QElapsedTimer timer;
  std::vector<inventory::Device> devices;
  if (inventoryPath.empty()) {
    devices = MadeUp(count);
    timer.start();
    window.Open();
    window.Fill(devices);
    Settle(window);
    std::printf("opened on %d devices in %.1f ms (filled and painted)\n", window.Model().rowCount(),
                Ms(timer));
  } else {
    timer.start();
    window.Open();
    while (!window.Idle()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Settle(window);
    std::printf("opened on %d devices of %s in %.1f ms (read, filled and painted)\n",
                window.Model().rowCount(), inventoryPath.c_str(), Ms(timer));
  }
  devices.clear();
  devices.shrink_to_fit();
  std::printf("memory: %ld kB resident for the window and its rows (%ld kB at the peak)\n",
              StatusKb("VmRSS:") - rssBefore, StatusKb("VmHWM:"));

  QTableView& grid = *window.Grid();
  double worstSort = 0;
  for (int column = 0; column < views::kDeviceColumnCount; ++column)
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      timer.start();
      grid.sortByColumn(column, order);
      Settle(window);
      const double ms = Ms(timer);
      worstSort = std::max(worstSort, ms);
      std::printf("sort by %-8s %-10s %7.1f ms\n",
                  views::DeviceColumnTitle(column).toUtf8().constData(),
                  order == Qt::AscendingOrder ? "ascending" : "descending", ms);
    }
  std::printf("slowest sort: %.1f ms\n", worstSort);
  {
    // Where the time of a sort goes: the model's own ordering, then the
    // proxy and view taking the new order.
    auto& model = const_cast<views::DeviceListModel&>(window.Model());
    timer.start();
    model.blockSignals(true);
    model.sort(views::kVendorColumn, Qt::AscendingOrder);
    model.blockSignals(false);
    std::printf("the rows alone ordered by maker in %.1f ms\n", Ms(timer));
  }

  // Key by key, then back out, as a person types and corrects.
  const QStringList typed{QStringLiteral("10.1.12"), QStringLiteral("财务部 工位 99"),
                          QStringLiteral("synology"), QStringLiteral("zzzz")};
  std::vector<double> keys;
  for (const QString& text : typed) {
    QLineEdit& edit = *window.FilterEdit();
    for (const QChar c : text) {
      timer.start();
      edit.insert(QString(c));
      Settle(window);
      keys.push_back(Ms(timer));
    }
    std::printf("filter \"%s\": %d rows shown\n", text.toUtf8().constData(),
                window.Shown().rowCount());
    while (!edit.text().isEmpty()) {
      timer.start();
      edit.backspace();
      Settle(window);
      keys.push_back(Ms(timer));
    }
  }
  std::sort(keys.begin(), keys.end());
  std::printf("filter, %zu keystrokes: median %.1f ms, slowest %.1f ms\n", keys.size(),
              keys[keys.size() / 2], keys.back());
  std::printf("memory at the end: %ld kB resident, %ld kB at the peak\n", StatusKb("VmRSS:"),
              StatusKb("VmHWM:"));
  return 0;
}
