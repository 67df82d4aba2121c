/*
 * Drives one scan session from the event loop. A socket notifier watches the session's descriptor,
 * and each activation lets the session deliver what is ready, until it reports the end or throws.
 */
#include "ScanRunner.h"

#include "ScanFailureTexts.h"

namespace zarvent::app {

ScanRunner::ScanRunner(QObject* parent) : QObject(parent) {}

ScanRunner::~ScanRunner() { Cancel(); }

void ScanRunner::Start(scan::ResultStore& store, scan::ScanObserver& observer,
                       scan::ScanRequest request, scan::ScanFetchers fetchers) {
  // A second start during a scan is ignored, not queued.
  if (Running()) return;
  auto session =
      std::make_unique<scan::ScanSession>(store, observer, std::move(request), std::move(fetchers));
  auto* notifier = new QSocketNotifier(session->ReadyFd(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &ScanRunner::DeliverReady);
  session_ = std::move(session);
  notifier_ = notifier;
  try {
    session_->Start();
  } catch (...) {
    // Without this a failed set-up would leave Running() true and block later starts.
    Drop();
    throw;
  }
}

void ScanRunner::Cancel() {
  if (!session_) return;
  session_->Cancel();
  Drop();
}

void ScanRunner::Drop() {
  if (notifier_) {
    // Possibly inside the notifier's own signal: let it go later.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
  }
  session_.reset();
}

void ScanRunner::DeliverReady() {
  if (!session_) return;
  bool finished = false;
  try {
    finished = session_->Deliver();
  } catch (const scan::ScanError& e) {
    // Cancelled before the signal, so a slot hearing Failed already finds Running() false and may
    // start a new scan.
    Cancel();
    emit Failed(QString::fromStdString(texts::ScanErrorText(e.failure())));
    return;
  } catch (const std::exception& e) {
    Cancel();
    emit Failed(QString::fromUtf8(e.what()));
    return;
  }
  if (finished) Drop();
}

}  // namespace zarvent::app
