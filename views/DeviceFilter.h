#pragma once
// Which devices the device list shows when it is opened: those of one fact of
// the last scan, or every device; and, when macs is not empty, only those of
// them. Plain data, for whoever opens the list (the summary, the marks, a
// notification).
#include <set>

#include "MacAddress.h"

namespace zarvent::views {

enum class DeviceFact { All, New, Moved, Gone, Conflict };

struct DeviceFilter {
  DeviceFact fact = DeviceFact::All;
  std::set<probe::MacAddress> macs;  // empty: no restriction
  bool operator==(const DeviceFilter&) const = default;
};

}  // namespace zarvent::views
