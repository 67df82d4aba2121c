#pragma once
// Core: presence from the kernel's neighbour table, for a prober that sees
// no ARP itself: the kernel resolved each on-link target for our echo
// request, and an entry a reply confirmed since the scan began shows a device
// there. One dump serves the verdicts of a short while.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "MacAddress.h"
#include "NeighbourTable.h"
#include "SystemError.h"

namespace zarvent::scan {

class NeighbourEvidence {
 public:
  // Null read: no evidence, Available() is false.
  explicit NeighbourEvidence(std::function<probe::NeighbourRead()> read);

  bool Available() const { return static_cast<bool>(read_); }

  // The MAC that proves ip present, if any; an error when the table cannot be read.
  std::variant<std::optional<probe::MacAddress>, probe::SystemError> Find(uint32_t ip);

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kFreshFor = std::chrono::milliseconds(50);
  static constexpr auto kAgeSlack = std::chrono::milliseconds(10);
  std::function<probe::NeighbourRead()> read_;
  Clock::time_point scanStart_;
  Clock::time_point readAt_;
  std::optional<std::vector<probe::NeighbourEntry>> entries_;
};

}  // namespace zarvent::scan
