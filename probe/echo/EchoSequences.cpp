/*
 * Picks random sequence numbers for a sweep and ties each to its target. A number from Unused() is
 * entered with Add() once its request is sent; Forget() then drops all of a target's numbers
 * together.
 */
#include "EchoSequences.h"

#include "IpStatus.h"

namespace zarvent::probe {
namespace {

constexpr int kRandomSequenceTries = 64;

}  // namespace

EchoSequences::EchoSequences(std::size_t targets, uint16_t id, bool checkId,
                             std::vector<uint8_t> expectedData, std::mt19937& random)
    : table_(id, checkId, std::move(expectedData)), random_(random), ofTarget_(targets) {}

std::optional<uint16_t> EchoSequences::Unused() {
  if (table_.size() >= kMaxInFlight) return std::nullopt;
  // Only the history goes; numbers still in flight stay excluded through table_.
  if (used_.size() >= kMaxInFlight) used_.clear();
  for (int i = 0; i < kRandomSequenceTries; ++i) {
    auto seq = static_cast<uint16_t>(random_());
    if (!table_.contains(seq) && used_.insert(seq).second) return seq;
  }
  // Nearly every number is taken: the next free one after a random start.
  auto start = static_cast<uint16_t>(random_());
  // The cast wraps: from start 65530, i = 6 gives 0, so every number is tried once.
  for (uint32_t i = 0; i < 65536; ++i) {
    auto seq = static_cast<uint16_t>(start + i);
    if (!table_.contains(seq) && !used_.count(seq)) {
      used_.insert(seq);
      return seq;
    }
  }
  // In-flight and used numbers can cover all 65536 together with neither set full; clearing lets
  // the next call reuse finished ones.
  used_.clear();
  return std::nullopt;
}

void EchoSequences::Add(uint16_t seq, const ProbeTable::Probe& probe) {
  table_.insert(seq, probe);
  ofTarget_[probe.target].push_back(seq);
}

int EchoSequences::ExpiredStatus(std::size_t target) const {
  for (uint16_t seq : ofTarget_[target]) {
    const ProbeTable::Probe* probe = table_.find(seq);
    if (probe && probe->pendingError) return probe->pendingError;
  }
  return kIpReqTimedOut;
}

void EchoSequences::Forget(std::size_t target) {
  for (uint16_t seq : ofTarget_[target]) table_.erase(seq);
  ofTarget_[target].clear();
  ofTarget_[target].shrink_to_fit();
}

}  // namespace zarvent::probe
