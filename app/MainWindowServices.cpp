#include "MainWindowServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include "DeviceInventory.h"
#include "SystemFetchers.h"
#include "WakeOnLan.h"

namespace zarvent::app {

namespace {

// xdg-open starts (and so "succeeds") even when no program takes the file's
// type; ask for the program first, so that F1 can say when there is none.
bool HasProgramFor(const QString& file) {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return true;  // no way to ask: let the desktop try
  const QString type = QMimeDatabase().mimeTypeForFile(file).name();
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!query.waitForFinished(3000)) {
    query.kill();
    query.waitForFinished(1000);
    return true;
  }
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenWithDesktop(const QUrl& url) {
  if (url.isLocalFile() && !HasProgramFor(url.toLocalFile())) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace

MainWindowServices MainWindowServices::System(ui::MessageBoxes& boxes) {
  MainWindowServices s;
  s.boxes = &boxes;
  s.programFolder = QCoreApplication::applicationDirPath();
  // The running program's own file, even when it was started through a link.
  s.ownExecutable = QStringLiteral("/proc/self/exe");
  s.openUrl = OpenWithDesktop;
  s.startDetached = [](const QString& program) { QProcess::startDetached(program, {}); };
  s.now = [] { return QDateTime::currentDateTime(); };
  s.locale = QLocale::system();
  s.peers = std::make_shared<scan::PeerQuerierSlot>();
  s.fetchers = scan::SystemFetchers(s.peers);
  s.machine = scan::ReadScanMachine;
  s.inventoryPath = [] { return inventory::DeviceInventory::DefaultPath(); };
  s.sendWake = wake::SendWake;
  return s;
}

}  // namespace zarvent::app
