#pragma once
// One device as the inventory knows it: plain facts, no display text.
#include <cstdint>
#include <string>

#include "MacAddress.h"
#include "ResultRecord.h"

namespace zarvent::inventory {

struct Device {
  probe::MacAddress mac{};
  // Where it was last seen, in dotted decimal; empty for a device no scan
  // has seen yet (added by an import of names, firstSeen and lastSeen 0).
  std::string address;
  std::string name;  // empty: none
  scan::NameSource nameSource = scan::NameSource::None;
  std::string vendor;          // empty: unknown
  std::int64_t firstSeen = 0;  // Unix seconds, UTC
  std::int64_t lastSeen = 0;
  // The user's own name (up to kMaxLabelCodePoints) and note (up to
  // kMaxNoteCodePoints), empty: none; checked by CheckLabel (DeviceLabel.h).
  // A scan never changes them.
  std::string label;
  std::string note;
  bool operator==(const Device&) const = default;
};

}  // namespace zarvent::inventory
