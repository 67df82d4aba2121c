#pragma once
// What a scan changes against the inventory: new and moved devices per
// record, and the devices gone from the addresses the scan covered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Device.h"

namespace zarvent::inventory {

// What the inventory says about one scanned record's device.
struct DeviceHistory {
  std::int64_t firstSeen = 0;                  // this scan's sighting for a new device
  std::int64_t lastSeen = 0;                   // the newest sighting once recorded
  bool isNew = false;                          // MAC never seen before
  std::optional<std::string> previousAddress;  // moved: the address it was last seen at
  std::int64_t previousSeen = 0;               // moved: when it was last seen there
  // A known device: the inventory's record of it as it stood before this
  // scan (its name, where from, its vendor, when last seen).
  std::optional<Device> known;
  bool operator==(const DeviceHistory&) const = default;
};

struct ScanChanges {
  // By record, in the scan's order; nullopt: no device (not present, or no
  // MAC of its own, as behind a router).
  std::vector<std::optional<DeviceHistory>> hosts;
  // Last seen at an address this scan covered, not present there now; at
  // most kMaxGoneListed of them, goneLeftOut more only counted.
  std::vector<Device> gone;
  int goneLeftOut = 0;
  // The scan showed more MACs than real devices do (InventoryBounds.h):
  // the distinct device MACs it saw; 0 when it did not.
  int floodMacs = 0;
  // New devices seen but not recorded: beyond the bounds, or made up.
  int unrecordedNew = 0;

  int NewCount() const;
  int MovedCount() const;
  int GoneCount() const;
};

}  // namespace zarvent::inventory
