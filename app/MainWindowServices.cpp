#include "MainWindowServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>

#include "HostLookup.h"

namespace zarvent::app {

MainWindowServices MainWindowServices::System(ui::MessageBoxes& boxes) {
  MainWindowServices s;
  s.boxes = &boxes;
  s.programFolder = QCoreApplication::applicationDirPath();
  // The running program's own file, even when it was started through a link.
  s.ownExecutable = QStringLiteral("/proc/self/exe");
  s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  s.startDetached = [](const QString& program) { QProcess::startDetached(program, {}); };
  s.now = [] { return QDateTime::currentDateTime(); };
  s.locale = QLocale::system();
  s.hostName = probe::LookupHostName;
  s.macAddress = probe::GetMacAddress;
  return s;
}

}  // namespace zarvent::app
