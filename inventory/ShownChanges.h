#pragma once
// The inventory's rules over a judged scan as it is shown: which known device
// a scanned record stands for, and what forgetting a device changes in what
// is shown. Plain data in and out, for the window and the command line alike.
#include <optional>
#include <vector>

#include "MacAddress.h"
#include "ResultRecord.h"
#include "ScanChanges.h"

namespace zarvent::inventory {

// The MAC of the record's device: the scan's own, else that of the device
// the inventory last saw at the record's address and that is gone now.
// changes null: the scan is not judged yet.
std::optional<probe::MacAddress> KnownMac(const scan::ResultRecord& record,
                                          const ScanChanges* changes);

// The device the inventory last saw at the record's address and that is gone
// now; null for a record with a MAC of its own, or none gone from there.
const Device* GoneFrom(const scan::ResultRecord& record, const std::vector<Device>& gone);

// Whether the inventory holds the record's device, so that it can be
// forgotten: recorded by this scan (history is the record's), or gone from
// the record's address.
bool KnownToInventory(const scan::ResultRecord& record, const DeviceHistory* history,
                      const ScanChanges* changes);

// The changes once the device of mac is forgotten: no mark on the records
// whose device it is, and not among the gone. records are the judged scan's,
// in the order of changes.hosts.
ScanChanges AfterForget(ScanChanges changes, const std::vector<scan::ResultRecord>& records,
                        const probe::MacAddress& mac);

}  // namespace zarvent::inventory
