#include "NeighbourEvidence.h"

#include <algorithm>

namespace zarvent::scan {

NeighbourEvidence::NeighbourEvidence(std::function<probe::NeighbourRead()> read)
    : read_(std::move(read)), scanStart_(Clock::now()) {}

std::variant<std::optional<probe::MacAddress>, probe::SystemError> NeighbourEvidence::Find(
    uint32_t ip) {
  if (!entries_ || Clock::now() - readAt_ > kFreshFor) {
    probe::NeighbourRead read = read_();
    if (auto* error = std::get_if<probe::SystemError>(&read)) return *error;
    entries_ = std::move(std::get<std::vector<probe::NeighbourEntry>>(read));
    // The kernel measured the ages during the dump, before this moment.
    readAt_ = Clock::now();
  }
  // A reply to our first request comes a fraction of a millisecond after
  // the start, and the kernel stamps it in whole jiffies: its age may read
  // up to a jiffy older than the scan. One clock tick of slack keeps it.
  const auto sinceStart =
      std::chrono::duration_cast<std::chrono::milliseconds>(readAt_ - scanStart_) + kAgeSlack;
  for (const probe::NeighbourEntry& e : *entries_) {
    if (e.address != ip || e.linkAddress.size() != 6 || !probe::IsPresenceEvidence(e, sinceStart))
      continue;
    probe::MacAddress mac;
    std::copy(e.linkAddress.begin(), e.linkAddress.end(), mac.begin());
    return std::optional<probe::MacAddress>(mac);
  }
  return std::optional<probe::MacAddress>();
}

}  // namespace zarvent::scan
