#include "MainWindowServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>
#include <stdexcept>

#include "HostLookup.h"
#include "IdnName.h"
#include "MacVendors.h"
#include "PeerNameQuerier.h"

namespace zarvent::app {

namespace {

// Made on first use; a querier that cannot be made (no socket, no thread)
// fails the scan that needed it, as any other local failure does.
class PeerNameQuerierHolder {
 public:
  probe::PeerNameQuerier& Get() {
    std::lock_guard lock(mutex_);
    if (!querier_) {
      auto created = probe::PeerNameQuerier::Create();
      if (!created.querier) throw std::runtime_error("无法查询计算机名称: " + created.error);
      querier_ = std::move(created.querier);
    }
    return *querier_;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<probe::PeerNameQuerier> querier_;
};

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
  s.hostName = probe::LookupHostName;
  s.macAddress = probe::GetMacAddress;
  // The registry loads on the first lookup, on a lookup thread, never on the
  // window's; the querier starts with the first scan and lives as long as
  // any scan that asks it.
  auto vendors = std::make_shared<probe::MacVendors>();
  s.vendorOf = [vendors](const std::string& mac) { return vendors->VendorOfText(mac); };
  auto querier = std::make_shared<PeerNameQuerierHolder>();
  s.peerNames = [querier](uint32_t ip, probe::PeerNameQuerier::Done done) {
    return querier->Get().Ask(ip, std::move(done));
  };
  s.displayName = [](const std::string& name) { return probe::DecodeIdnName(name); };
  return s;
}

}  // namespace zarvent::app
