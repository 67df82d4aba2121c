#pragma once
// A main window with everything outside it replaced: recorded boxes, a
// private program folder, recorded shell requests, a fixed clock and locale,
// and the fake prober with fake name and MAC lookups; Wake-on-LAN packets
// recorded, never sent; on request a device inventory in a state folder of
// its own (XDG_STATE_HOME).
#include <arpa/inet.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "DeviceInventory.h"
#include "GatedProber.h"
#include "HostLookup.h"
#include "MainWindow.h"
#include "RecordingMessageBoxes.h"
#include "WakeOnLan.h"

namespace zarvent::testing {

// The host number of an address in network byte order.
inline std::string HostNumber(uint32_t ip) { return std::to_string(ntohl(ip) & 0xFF); }

inline probe::LookupResult FakeHostName(uint32_t ip) {
  return probe::LookupResult::Found("host-" + HostNumber(ip));
}

inline probe::MacLookup FakeMac(uint32_t ip) {
  return probe::MacLookup::Found(
      {0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(ntohl(ip) & 0xFF)});
}

struct WakeRequest {
  probe::MacAddress mac{};
  std::string address;
  bool operator==(const WakeRequest&) const = default;
};

struct MainWindowHarness {
  ui::RecordingMessageBoxes boxes;
  QTemporaryDir folder;
  QTemporaryDir stateHome;
  std::vector<WakeRequest> wakes;
  std::optional<wake::WakeError> wakeFails;  // thrown by every wake request
  // Off unless a test asks: the scan's own tests read the rows as soon as the
  // scan ends, and the inventory's answer comes a moment later and adds to
  // them.
  bool keepsInventory = false;
  std::vector<QUrl> opened;
  std::vector<QString> started;
  QDateTime now{QDate(2024, 3, 5), QTime(10, 15, 30)};
  GatedProber prober;
  bool opens = true;  // whether a program takes what openUrl is given
  std::function<probe::LookupResult(uint32_t)> hostName = FakeHostName;
  std::function<probe::MacLookup(uint32_t)> macAddress = FakeMac;
  // The machine the scans' plans see; null: no routes, nothing paced.
  std::function<scan::ScanMachine(const probe::EchoProber&)> machine;
  std::unique_ptr<app::MainWindow> window;  // last: goes first, before the prober it uses

  app::MainWindowServices Services() {
    app::MainWindowServices s;
    s.boxes = &boxes;
    s.programFolder = folder.path();
    s.ownExecutable = QStringLiteral("/proc/self/exe");
    s.openUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return opens;
    };
    s.startDetached = [this](const QString& program) { started.push_back(program); };
    s.now = [this] { return now; };
    s.locale = QLocale(QLocale::German, QLocale::Germany);
    s.fetchers.echo = &prober;
    // A copy: a lookup thread may outlive this harness.
    s.fetchers.hostName = hostName;
    s.fetchers.macAddress = macAddress;
    s.machine = machine;
    // The inventory's default place, in this harness's own state folder.
    qputenv("XDG_STATE_HOME", stateHome.path().toLocal8Bit());
    if (keepsInventory) s.inventoryPath = [] { return inventory::DeviceInventory::DefaultPath(); };
    s.sendWake = [this](const probe::MacAddress& mac, const std::string& address) {
      if (wakeFails) throw *wakeFails;
      wakes.push_back({mac, address});
    };
    return s;
  }

  app::MainWindow& Create() {
    window = std::make_unique<app::MainWindow>(Services());
    return *window;
  }

  // Shown and active, so focus moves can be observed.
  app::MainWindow& CreateShown() {
    Create();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) qWarning("window did not become active");
    return *window;
  }

  void Fill(const QString& prefix, const QString& first, const QString& last) {
    window->PrefixEdit()->setText(prefix);
    window->FirstHostEdit()->setText(first);
    window->LastHostEdit()->setText(last);
  }
};

}  // namespace zarvent::testing
