#pragma once
// The sequence numbers of one echo sweep: which request each number is (the
// probe table) and which numbers each target has in flight, so that a
// verdict takes all of a target's requests away at once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

#include "ProbeTable.h"

namespace zarvent::probe {

class EchoSequences {
 public:
  // Sequence numbers are 16 bits; beyond this many in flight the next send
  // waits for a verdict instead of looking for a free number.
  static constexpr std::size_t kMaxInFlight = 60000;

  EchoSequences(std::size_t targets, uint16_t id, bool checkId, std::vector<uint8_t> expectedData,
                std::mt19937& random);

  // An unpredictable number, unused in this sweep as long as there are
  // fresh ones: a peer that sees one request cannot forge the replies of
  // the others. None while the table is full.
  std::optional<uint16_t> Unused();
  void Add(uint16_t seq, const ProbeTable::Probe& probe);
  std::optional<ProbeTable::Finished> Accept(const IcmpMessage& msg, SteadyClock::time_point at) {
    return table_.accept(msg, at);
  }
  // The verdict of a target whose wait ended: the ICMP error one of its
  // requests got (the earliest request's first), else timed out.
  int ExpiredStatus(std::size_t target) const;
  // The target's requests leave the table: replies to them no longer count.
  void Forget(std::size_t target);

 private:
  ProbeTable table_;
  std::mt19937& random_;
  std::unordered_set<uint16_t> used_;
  std::vector<std::vector<uint16_t>> ofTarget_;  // in flight, in the order sent
};

}  // namespace zarvent::probe
