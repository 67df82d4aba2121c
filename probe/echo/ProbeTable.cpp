/*
 * Matches incoming ICMP messages to outstanding probes and times out the others. accept() erases
 * an answered probe but leaves its heap entry behind; expire() and nextDeadline() call
 * DropStaleDeadlines() before they trust the top. Nothing here locks, so calls must not overlap.
 */
#include "ProbeTable.h"

#include <algorithm>

#include "IpStatus.h"

namespace zarvent::probe {

ProbeTable::ProbeTable(uint16_t id, bool checkId, std::vector<uint8_t> expectedData)
    : id_(id), checkId_(checkId), expectedData_(std::move(expectedData)) {}

std::optional<ProbeTable::Finished> ProbeTable::accept(const IcmpMessage& msg,
                                                       SteadyClock::time_point now) {
  if (checkId_ && msg.id != id_) return std::nullopt;
  auto it = probes_.find(msg.seq);
  if (it == probes_.end()) return std::nullopt;
  Probe& probe = it->second;
  if (msg.peer != probe.ip) return std::nullopt;
  if (now > probe.deadline) return std::nullopt;  // late: the probe has timed out
  if (msg.kind == IcmpMessage::Kind::Error) {
    // Only expire() reports this, at the deadline; a second error replaces the first.
    probe.pendingError = StatusForIcmpError(msg.errorType, msg.errorCode);
    return std::nullopt;
  }
  if (!std::equal(msg.data.begin(), msg.data.end(), expectedData_.begin(), expectedData_.end()))
    return std::nullopt;
  // Copied out before the erase, which leaves probe dangling.
  Finished done{probe.target, kIpSuccess, now - probe.sent, msg.ttl, msg.data.size()};
  probes_.erase(it);
  return done;
}

void ProbeTable::DropStaleDeadlines() {
  while (!deadlines_.empty()) {
    auto [deadline, seq] = deadlines_.top();
    auto it = probes_.find(seq);
    // Comparing deadlines too catches a reused sequence number: the old entry finds the new probe,
    // but with another deadline.
    if (it != probes_.end() && it->second.deadline == deadline) return;
    deadlines_.pop();
  }
}

std::vector<ProbeTable::Finished> ProbeTable::expire(SteadyClock::time_point now) {
  std::vector<Finished> out;
  for (DropStaleDeadlines(); !deadlines_.empty() && deadlines_.top().first <= now;
       DropStaleDeadlines()) {
    // Cannot be end(): the loop has just dropped stale entries.
    auto it = probes_.find(deadlines_.top().second);
    deadlines_.pop();
    int status = it->second.pendingError ? it->second.pendingError : kIpReqTimedOut;
    out.push_back({it->second.target, status});
    probes_.erase(it);
  }
  return out;
}

std::optional<SteadyClock::time_point> ProbeTable::nextDeadline() {
  DropStaleDeadlines();
  if (deadlines_.empty()) return std::nullopt;
  return deadlines_.top().first;
}

}  // namespace zarvent::probe
