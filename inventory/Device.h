#pragma once
// One device as the inventory knows it: plain facts, no display text.
#include <cstdint>
#include <string>

#include "MacAddress.h"
#include "ResultRecord.h"

namespace zarvent::inventory {

struct Device {
  probe::MacAddress mac{};
  std::string address;  // where it was last seen, in dotted decimal
  std::string name;     // empty: none
  scan::NameSource nameSource = scan::NameSource::None;
  std::string vendor;          // empty: unknown
  std::int64_t firstSeen = 0;  // Unix seconds, UTC
  std::int64_t lastSeen = 0;
  bool operator==(const Device&) const = default;
};

}  // namespace zarvent::inventory
