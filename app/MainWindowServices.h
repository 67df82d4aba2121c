#pragma once
// What the main window asks of the world outside it: boxes, the shell, the
// clock, the program's folder and the probes. The program uses the system's;
// tests put their own in.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "MacAddress.h"
#include "MessageBoxes.h"
#include "PeerQuerierSlot.h"
#include "ScanPlan.h"
#include "ScanRun.h"

namespace zarvent::app {

// The maker's home page, opened from the status bar.
inline const QString kHomePage = QStringLiteral("https://www.zarvent.example/");

struct MainWindowServices {
  ui::MessageBoxes* boxes = nullptr;
  // The executable's folder: the help file and its side file are here.
  QString programFolder;
  // What a restart starts, without arguments.
  QString ownExecutable;
  // False when no program could open it.
  std::function<bool(const QUrl&)> openUrl;
  std::function<void(const QString& program)> startDetached;
  std::function<QDateTime()> now;
  QLocale locale;
  // What a scan asks about the hosts; echo null: the window's own echo
  // component does the probing.
  scan::ScanFetchers fetchers;
  // The name querier that fetchers' peerNames asks, made before the first
  // scan that asks the hosts; null: none is made.
  std::shared_ptr<scan::PeerQuerierSlot> peers;
  // This machine as a scan's plan needs it (routes, neighbour limit), for a
  // scan with that prober; null: no routes known, nothing paced.
  std::function<scan::ScanMachine(const probe::EchoProber& prober)> machine;
  // Where the device inventory lies, asked at each use; null: the window keeps
  // none.
  std::function<std::string()> inventoryPath;
  // Sends a Wake-on-LAN packet to the link of lastAddress; throws wake::WakeError.
  std::function<void(const probe::MacAddress& mac, const std::string& lastAddress)> sendWake;

  // The real ones: QDesktopServices, QProcess, the system clock and locale,
  // the resolver and the neighbour table, the inventory's default file and
  // the real Wake-on-LAN broadcast.
  static MainWindowServices System(ui::MessageBoxes& boxes);
};

}  // namespace zarvent::app
