/*
 * Carries a run's rows into the store and on to the observer, on the caller's thread. Start()
 * comes first, then Deliver() is repeated until it returns true, by the owner or by RunToEnd().
 */
#include "ScanSession.h"

namespace zarvent::scan {

ScanSession::ScanSession(ResultStore& store, ScanObserver& observer, ScanRequest request,
                         ScanFetchers fetchers)
    : store_(store), observer_(observer), run_(std::move(request), std::move(fetchers)) {}

void ScanSession::Start() {
  store_.BeginScan();
  observer_.ScanStarted(run_.AddressCount());
  run_.Start();
}

bool ScanSession::Deliver() {
  if (finished_) return true;
  for (ResultRecord& taken : run_.TakeReady()) {
    const ResultRecord& record = store_.Add(std::move(taken));
    observer_.AddressScanned(store_, record);
  }
  // Checked after the loop, so EndScan() comes once every row is stored; finished_ keeps later
  // calls from ending the scan twice.
  if (run_.Done()) {
    store_.EndScan(run_.Sightings());
    finished_ = true;
    observer_.ScanFinished(store_);
  }
  return finished_;
}

void ScanSession::RunToEnd() {
  while (!Deliver() && !cancelled_) run_.WaitReady();
}

}  // namespace zarvent::scan
