/*
 * Creates one name querier on first demand and passes questions to it, with a mutex guarding the
 * pointer.
 */
#include "PeerQuerierSlot.h"

namespace zarvent::scan {

void PeerQuerierSlot::Prepare(const ScanPlan& plan) {
  if (!plan.peerQuerier) return;
  std::lock_guard lock(mutex_);
  if (querier_) return;
  probe::PeerNameOptions options;
  options.timeout = plan.peerWait;
  auto created = probe::PeerNameQuerier::Create(options);
  if (!created.querier) throw ScanError({ScanStage::Start, *created.error});
  querier_ = std::move(created.querier);
}

bool PeerQuerierSlot::Ask(uint32_t ip, probe::PeerNameQuerier::Done done) {
  // The lock covers only reading the pointer; it stays valid afterwards because Prepare never
  // replaces a querier once made.
  probe::PeerNameQuerier* querier = nullptr;
  {
    std::lock_guard lock(mutex_);
    querier = querier_.get();
  }
  return querier && querier->Ask(ip, std::move(done));
}

}  // namespace zarvent::scan
