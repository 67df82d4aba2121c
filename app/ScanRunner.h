#pragma once
// Window, the top scan layer (over the core's ScanSession and ScanRun).
// Runs one scan at a time for a window: the probes and lookups work on the
// engine's threads, and every finished address is applied to the store and
// the observer here, on the GUI thread, as soon as it is ready, so the window
// never waits on a probe or a slow name server.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <memory>

#include "ScanSession.h"

namespace zarvent::app {

class ScanRunner : public QObject {
  Q_OBJECT
 public:
  explicit ScanRunner(QObject* parent = nullptr);
  ~ScanRunner() override;

  bool Running() const { return session_ != nullptr; }

  // Set-up happens here (the observer hears ScanStarted); may throw.
  void Start(scan::ResultStore& store, scan::ScanObserver& observer, scan::ScanRequest request,
             scan::ScanFetchers fetchers);
  // Stops at once; lookups still inside the resolver end on their own.
  void Cancel();

 signals:
  // Applying an address failed; the scan has been dropped.
  void Failed(const QString& message);

 private:
  void DeliverReady();
  void Drop();

  std::unique_ptr<scan::ScanSession> session_;
  QPointer<QSocketNotifier> notifier_;
};

}  // namespace zarvent::app
