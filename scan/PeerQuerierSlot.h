#pragma once
// The name querier a program's scans ask the hosts with, made the same way
// for the window and the command line: before the first scan whose plan asks
// for one starts, so that a machine that cannot make one fails that scan at
// its start; then kept for the program's later scans.
#include <memory>
#include <mutex>

#include "PeerNameQuerier.h"
#include "ScanPlan.h"

namespace zarvent::scan {

class PeerQuerierSlot {
 public:
  // Makes the querier, waiting plan.peerWait for each host, when plan asks
  // for one and there is none yet (a querier made keeps its wait). Throws
  // ScanError (ScanStage::Start, as the other failures of a scan's set-up)
  // when it cannot be made.
  void Prepare(const ScanPlan& plan);
  // As PeerNameQuerier::Ask; false (done never runs) while none is made.
  // Any thread.
  bool Ask(uint32_t ip, probe::PeerNameQuerier::Done done);

 private:
  std::mutex mutex_;
  // Never replaced once made: a scan's pending answers are in it.
  std::unique_ptr<probe::PeerNameQuerier> querier_;
};

}  // namespace zarvent::scan
