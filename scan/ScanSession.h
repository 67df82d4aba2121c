#pragma once
// Core, the middle scan layer (over ScanRun; the window's ScanRunner and the
// command line drive it). One scan from set-up to end: drives a ScanRun and applies its outcomes,
// in target order and one address at a time, to the result store and an observer. Everything here
// runs on the owner's thread; only ScanRun has threads.
#include <memory>

#include "ResultStore.h"
#include "ScanRun.h"

namespace zarvent::scan {

class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  virtual void ScanStarted(int addressCount) { (void)addressCount; }
  // After the store has taken the address (its record is the last one).
  virtual void AddressScanned(const ResultStore& store, const ResultRecord& record) {
    (void)store;
    (void)record;
  }
  virtual void ScanFinished(const ResultStore& store) { (void)store; }
};

class ScanSession {
 public:
  // Throws ScanError when the run cannot be set up.
  ScanSession(ResultStore& store, ScanObserver& observer, ScanRequest request,
              ScanFetchers fetchers);

  // Set-up: counters to 0, a new record list, the observer told; then the
  // probes start. Throws ScanError when they cannot.
  void Start();
  // Readable when Deliver() has something to do.
  int ReadyFd() const { return run_.ReadyFd(); }
  // Applies what is ready; true once the last address is in, the store has
  // taken the ARP replies its records missed and judged the scan's MACs and the observer has been
  // told the scan is finished. Throws ScanError when a local failure ended the scan.
  bool Deliver();
  // Blocks the calling thread until the scan is finished; throws as Deliver.
  void RunToEnd();
  void Cancel() {
    cancelled_ = true;
    run_.Cancel();
  }
  bool Finished() const { return finished_; }

 private:
  ResultStore& store_;
  ScanObserver& observer_;
  ScanRun run_;
  bool finished_ = false;
  bool cancelled_ = false;
};

}  // namespace zarvent::scan
