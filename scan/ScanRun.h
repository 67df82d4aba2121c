#pragma once
// Core, the lowest of the three scan layers (ScanRun here, ScanSession above
// it, the window's ScanRunner on top): the concurrent part of a scan: one sweep of echo requests
// over all targets; each present address (answered, or answered ARP only) gets a fact sheet that
// its fetchers fill (HostFetchers.h), the blocking ones on a bounded set of threads, and a
// complete sheet becomes its row (HostRecord.h). Rows are handed out strictly in target order.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EchoProber.h"
#include "HostLookup.h"
#include "LookupResult.h"
#include "NeighbourTable.h"
#include "PeerNameQuerier.h"
#include "ResultRecord.h"
#include "ScanFailure.h"
#include "ScanFetchers.h"
#include "ScanTarget.h"

namespace zarvent::scan {

// A wait that fits real LANs (Wi-Fi clients, phones in power save answer
// late), from each address's first request, with one resend half-way: every
// address is waited for at once, so a scan costs about one wait.
inline constexpr probe::EchoSettings kDefaultEchoSettings{56, 1000, 64, 0, 1};

struct ScanRequest {
  std::vector<ScanTarget> targets;
  probe::EchoSettings echo = kDefaultEchoSettings;
  int maxLookups = 64;  // name lookups in flight at once
};

class ScanRun {
 public:
  // Throws ScanError when the run's own descriptors cannot be made.
  ScanRun(ScanRequest request, ScanFetchers fetchers);
  // Cancels and waits for the sweep; lookups still inside the resolver finish
  // on their own without holding anybody up.
  ~ScanRun();
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;

  // Throws ScanError when the sweep's thread cannot be started.
  void Start();
  void Cancel();

  // Readable whenever TakeReady() may have something new.
  int ReadyFd() const;
  // The targets' records that are ready next in target order (possibly none);
  // the result store gives them their row numbers. Throws ScanError once a
  // local failure has ended the run.
  std::vector<ResultRecord> TakeReady();
  // Blocks until TakeReady() would give something, the run failed or is done.
  void WaitReady() const;
  // Every outcome has been taken.
  bool Done() const;
  // Once Done(): by target, every MAC that ARP replies showed during the run,
  // with its maker. A record is handed out once its own lookups end, which
  // for an answering host can be before a second device's reply (or the
  // helper's ARP request itself) came.
  std::vector<std::vector<SeenMac>> Sightings() const;
  int AddressCount() const;

  struct State;  // shared with the lookup threads and the fetchers' answers

 private:
  std::shared_ptr<State> state_;
  std::thread sweeper_;
};

}  // namespace zarvent::scan
