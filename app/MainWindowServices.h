#pragma once
// What the main window asks of the world outside it: boxes, the shell, the
// clock, the program's folder and the probes. The program uses the system's;
// tests put their own in.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

#include "EchoProber.h"
#include "LookupResult.h"
#include "MessageBoxes.h"
#include "PeerNameQuerier.h"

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
  // Null: the window's own echo component does the probing.
  probe::EchoProber* prober = nullptr;
  // Of an address that answered, in network byte order.
  std::function<probe::LookupResult(uint32_t ip)> hostName;
  std::function<probe::LookupResult(uint32_t ip)> macAddress;
  // Null in tests that do not need them.
  std::function<std::string(const std::string& mac)> vendorOf;
  std::function<bool(uint32_t ip, probe::PeerNameQuerier::Done done)> peerNames;
  std::function<std::string(const std::string& name)> displayName;

  // The real ones: QDesktopServices, QProcess, the system clock and locale,
  // the resolver and the neighbour table.
  static MainWindowServices System(ui::MessageBoxes& boxes);
};

}  // namespace zarvent::app
