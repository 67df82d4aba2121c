/*
 * Flags the records of a scan whose new MACs look made up, and shortens the list of gone devices.
 * FindMacFlood first collects the MACs of the whole scan, so that a passing device which only
 * changed its address does not count as gone. IsPassing serves both that test and the order in
 * BoundGoneList.
 */
#include "InventoryBounds.h"

#include <algorithm>
#include <set>
#include <string>

namespace zarvent::inventory {

bool IsPassing(const Device& device) {
  return device.firstSeen == device.lastSeen && device.name.empty() && device.label.empty() &&
         device.note.empty();
}

bool MacFlood::Any() const {
  return std::find(floodedRecords.begin(), floodedRecords.end(), true) != floodedRecords.end();
}

MacFlood FindMacFlood(const std::vector<scan::ResultRecord>& records, const KnownDevices& known) {
  MacFlood flood;
  flood.macsSeen = static_cast<int>(ScannedMacs(records).size());
  flood.floodedRecords.assign(records.size(), false);

  std::set<probe::MacAddress> seen;
  for (const scan::ResultRecord& record : records)
    for (const probe::MacAddress& mac : DeviceMacs(record)) seen.insert(mac);
  // Addresses where a passing device is gone now.
  std::set<std::string> passedAt;
  for (const Device& device : known.atCovered)
    if (IsPassing(device) && !seen.count(device.mac)) passedAt.insert(device.address);

  std::vector<std::size_t> churned;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto macs = DeviceMacs(records[i]);
    // Four MACs pass, five flag the record at once; it then stays out of churned and does not
    // count towards kMinChurnedAddresses.
    if (macs.size() > static_cast<std::size_t>(kMaxMacsPerAddress)) {
      flood.floodedRecords[i] = true;
      continue;
    }
    // A known device there too (its own MAC among the made-up ones) does
    // not make the new ones real.
    const bool anyNew = std::any_of(macs.begin(), macs.end(),
                                    [&](const auto& m) { return known.byMac.count(m) == 0; });
    if (anyNew && passedAt.count(StoredAddress(records[i]))) churned.push_back(i);
  }
  // Decided only after the last record: 31 churned records all stay unflagged, 32 are all flagged.
  if (churned.size() >= static_cast<std::size_t>(kMinChurnedAddresses))
    for (std::size_t i : churned) flood.floodedRecords[i] = true;
  return flood;
}

int BoundGoneList(std::vector<Device>& gone) {
  // A list of up to 1000 keeps its order, unsorted; beyond that, partial_sort's middle iterator
  // lies within the vector.
  if (gone.size() <= static_cast<std::size_t>(kMaxGoneListed)) return 0;
  auto first = [](const Device& a, const Device& b) {
    if (IsPassing(a) != IsPassing(b)) return !IsPassing(a);
    if (a.lastSeen != b.lastSeen) return a.lastSeen > b.lastSeen;
    return a.mac < b.mac;
  };
  std::partial_sort(gone.begin(), gone.begin() + kMaxGoneListed, gone.end(), first);
  const int leftOut = static_cast<int>(gone.size()) - kMaxGoneListed;
  gone.resize(kMaxGoneListed);
  return leftOut;
}

}  // namespace zarvent::inventory
