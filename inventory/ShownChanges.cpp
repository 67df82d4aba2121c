/*
 * Matches scanned records to known devices, by the record's own MAC where it has one and otherwise
 * by its address among the gone. GoneFrom does the address match, and the other lookups build on
 * it. AfterForget edits its own copy of the changes.
 */
#include "ShownChanges.h"

#include <algorithm>

#include "ChangeJudgement.h"

namespace zarvent::inventory {

const Device* GoneFrom(const scan::ResultRecord& record, const std::vector<Device>& gone) {
  if (record.Mac()) return nullptr;
  // The inventory's addresses are dotted decimal; the record's text is as typed.
  const std::string address = StoredAddress(record);
  // The result points into gone and holds only as long as that vector is left unchanged.
  for (const Device& device : gone)
    if (device.address == address) return &device;
  return nullptr;
}

std::optional<probe::MacAddress> KnownMac(const scan::ResultRecord& record,
                                          const ScanChanges* changes) {
  if (const auto mac = record.Mac()) return mac;
  if (!changes) return std::nullopt;
  if (const Device* gone = GoneFrom(record, changes->gone)) return gone->mac;
  return std::nullopt;
}

bool KnownToInventory(const scan::ResultRecord& record, const DeviceHistory* history,
                      const ScanChanges* changes) {
  // A record with a MAC passes the first test by itself, so its history decides; one without
  // passes only through a gone device.
  return KnownMac(record, changes) && (history || !record.Mac());
}

ScanChanges AfterForget(ScanChanges changes, const std::vector<scan::ResultRecord>& records,
                        const probe::MacAddress& mac) {
  for (std::size_t i = 0; i < records.size() && i < changes.hosts.size(); ++i)
    if (records[i].Mac() == mac) changes.hosts[i].reset();
  std::erase_if(changes.gone, [&mac](const Device& device) { return device.mac == mac; });
  return changes;
}

}  // namespace zarvent::inventory
