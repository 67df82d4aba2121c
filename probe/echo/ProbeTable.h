#pragma once
// The outstanding echo requests of one sweep, keyed by sequence number, and the
// rule that decides whether a received ICMP message answers one of them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <queue>
#include <span>
#include <unordered_map>
#include <vector>

#include "EchoPacket.h"

namespace zarvent::probe {

using SteadyClock = std::chrono::steady_clock;

class ProbeTable {
 public:
  struct Probe {
    std::size_t target;
    uint32_t ip;  // network byte order
    SteadyClock::time_point sent;
    SteadyClock::time_point deadline;
    int pendingError = 0;  // an ICMP error seen for it; a real reply still wins
  };
  struct Finished {
    std::size_t target;
    int status;
    SteadyClock::duration rtt{};
    int ttl = 0;
    std::size_t dataSize = 0;
  };

  // checkId: raw sockets see everybody's ICMP, so the identifier must match;
  // datagram sockets only get their own (the kernel owns the identifier).
  ProbeTable(uint16_t id, bool checkId, std::vector<uint8_t> expectedData);

  bool contains(uint16_t seq) const { return probes_.count(seq) != 0; }
  void add(uint16_t seq, Probe probe) {
    probes_[seq] = probe;
    deadlines_.push({probe.deadline, seq});
  }
  // Without a deadline of the table's own: the caller times the wait.
  void insert(uint16_t seq, Probe probe) { probes_[seq] = probe; }
  const Probe* find(uint16_t seq) const {
    auto it = probes_.find(seq);
    return it == probes_.end() ? nullptr : &it->second;
  }
  void erase(uint16_t seq) { probes_.erase(seq); }
  bool empty() const { return probes_.empty(); }
  std::size_t size() const { return probes_.size(); }

  // A reply finishes its probe only when identifier, sequence, source address
  // and echoed data all match; an ICMP error is only remembered.
  std::optional<Finished> accept(const IcmpMessage& msg, SteadyClock::time_point now);

  // Probes whose deadline is at or before now, removed from the table.
  std::vector<Finished> expire(SteadyClock::time_point now);
  std::optional<SteadyClock::time_point> nextDeadline();

 private:
  uint16_t id_;
  bool checkId_;
  std::vector<uint8_t> expectedData_;
  std::unordered_map<uint16_t, Probe> probes_;
  // Deadlines in order, so that a sweep of a /16 does not walk the whole table
  // at every turn. Entries whose probe is gone (or was replaced) are skipped
  // when they come up.
  using Deadline = std::pair<SteadyClock::time_point, uint16_t>;
  std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
  void DropStaleDeadlines();
};

}  // namespace zarvent::probe
