#include "ChangeJudgement.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "InventoryBounds.h"
#include "TargetList.h"

namespace zarvent::inventory {

namespace {

// Compared as numbers: the stored text is dotted decimal, the records'
// numbers are what the scan probed.
const scan::ResultRecord* SeenAt(const std::vector<const scan::ResultRecord*>& seen,
                                 const std::string& address) {
  const std::optional<uint32_t> number = scan::ParseDottedQuad(address);
  if (!number) return nullptr;
  for (const scan::ResultRecord* record : seen)
    if (record->ip.value == *number) return record;
  return nullptr;
}

// When the record's sighting was made: its own time, else the time of
// recording, and never after that (a clock set back meanwhile).
std::int64_t ObservedAt(const scan::ResultRecord& record, std::int64_t now) {
  return record.observedAt > 0 ? std::min(record.observedAt, now) : now;
}

// The earliest and the latest of a MAC's sightings in one scan.
std::pair<std::int64_t, std::int64_t> ObservedSpan(
    const std::vector<const scan::ResultRecord*>& seen, std::int64_t now) {
  std::int64_t earliest = ObservedAt(*seen.front(), now);
  std::int64_t latest = earliest;
  for (const scan::ResultRecord* record : seen) {
    earliest = std::min(earliest, ObservedAt(*record, now));
    latest = std::max(latest, ObservedAt(*record, now));
  }
  return {earliest, latest};
}

std::string VendorAt(const scan::ResultRecord& record, const probe::MacAddress& mac) {
  for (const scan::SeenMac& m : record.macs)
    if (m.mac == mac && !m.vendor.empty()) return m.vendor;
  return {};
}

// The row of a device whose sighting at is older than the inventory's: as
// recorded in the order they were made, the newer one's address, name and
// last time, the older one's first time, and a name or vendor only where
// the newer one had none.
Device Older(const Device& before, const scan::ResultRecord& at, std::int64_t earliest) {
  Device row = before;
  row.firstSeen = std::min(earliest, before.firstSeen);
  if (row.name.empty() && !at.name.empty()) {
    row.name = at.name;
    row.nameSource = at.nameSource;
  }
  if (row.vendor.empty()) row.vendor = VendorAt(at, before.mac);
  return row;
}

// The new MACs that get a row: in the scan's order, up to room, none of an
// address that shows made-up MACs.
std::set<probe::MacAddress> AdmittedNew(const std::vector<scan::ResultRecord>& records,
                                        const KnownDevices& known, const MacFlood& flood, int room,
                                        int& unrecorded) {
  std::set<probe::MacAddress> admitted, refused;
  for (std::size_t i = 0; i < records.size(); ++i)
    for (const probe::MacAddress& mac : DeviceMacs(records[i])) {
      if (known.byMac.count(mac) || admitted.count(mac)) continue;
      if (!flood.floodedRecords[i] && admitted.size() < static_cast<std::size_t>(room))
        admitted.insert(mac);
      else
        refused.insert(mac);
    }
  // A MAC refused at one address and admitted at another is recorded.
  unrecorded = static_cast<int>(std::count_if(
      refused.begin(), refused.end(), [&](const auto& mac) { return !admitted.count(mac); }));
  return admitted;
}

}  // namespace

std::string StoredAddress(const scan::ResultRecord& record) { return DottedDecimal(record.ip); }

std::vector<probe::MacAddress> DeviceMacs(const scan::ResultRecord& record) {
  std::vector<probe::MacAddress> macs;
  if (!record.Present()) return macs;
  for (const scan::SeenMac& seen : record.macs)
    if (probe::IsHostMac(seen.mac) && std::find(macs.begin(), macs.end(), seen.mac) == macs.end())
      macs.push_back(seen.mac);
  return macs;
}

std::vector<probe::MacAddress> ScannedMacs(const std::vector<scan::ResultRecord>& records) {
  std::set<probe::MacAddress> macs;
  for (const scan::ResultRecord& record : records)
    for (const probe::MacAddress& mac : DeviceMacs(record)) macs.insert(mac);
  return {macs.begin(), macs.end()};
}

std::vector<std::string> CoveredAddresses(const std::vector<scan::ResultRecord>& records) {
  std::vector<std::string> addresses;
  std::set<std::string> seen;
  for (const scan::ResultRecord& record : records)
    if (std::string address = StoredAddress(record); seen.insert(address).second)
      addresses.push_back(std::move(address));
  return addresses;
}

Judgement JudgeScan(const std::vector<scan::ResultRecord>& records, const KnownDevices& known,
                    std::int64_t now, int newRoom) {
  // Where this scan saw each MAC, in the scan's order; a MAC answering for
  // several addresses (proxy ARP, a host with several addresses) has moved
  // only when none of them is where it was last seen.
  std::map<probe::MacAddress, std::vector<const scan::ResultRecord*>> seenAt;
  for (const scan::ResultRecord& record : records)
    for (const probe::MacAddress& mac : DeviceMacs(record)) seenAt[mac].push_back(&record);

  Judgement judgement;
  const MacFlood flood = FindMacFlood(records, known);
  if (flood.Any()) judgement.changes.floodMacs = flood.macsSeen;
  const std::set<probe::MacAddress> admitted =
      AdmittedNew(records, known, flood, newRoom, judgement.changes.unrecordedNew);
  judgement.rows.reserve(seenAt.size());
  std::map<probe::MacAddress, const Device*> rowOf;
  for (const auto& [mac, seen] : seenAt) {
    if (!known.byMac.count(mac) && !admitted.count(mac)) continue;
    const auto [earliest, latest] = ObservedSpan(seen, now);
    Device row;
    row.mac = mac;
    row.firstSeen = earliest;
    row.lastSeen = latest;
    const scan::ResultRecord* at = seen.front();
    if (auto it = known.byMac.find(mac); it != known.byMac.end()) {
      const Device& before = it->second;
      if (latest < before.lastSeen) {
        // Seen before what the inventory holds (a scan that took longer is
        // recorded after a later one): the newer sighting's address, name
        // and time stand; this one may only add what that one lacked.
        judgement.rows.push_back(Older(before, *at, earliest));
        continue;
      }
      // A device named before any scan saw it is first seen now.
      if (!before.address.empty()) row.firstSeen = std::min(earliest, before.firstSeen);
      row.name = before.name;
      row.nameSource = before.nameSource;
      row.vendor = before.vendor;
      if (const scan::ResultRecord* still = SeenAt(seen, before.address)) at = still;
    }
    row.address = StoredAddress(*at);
    // A scan without names (or without an answer from the host) keeps the
    // name learnt before.
    if (!at->name.empty()) {
      row.name = at->name;
      row.nameSource = at->nameSource;
    }
    if (const std::string vendor = VendorAt(*at, mac); !vendor.empty()) row.vendor = vendor;
    judgement.rows.push_back(std::move(row));
  }
  for (const Device& row : judgement.rows) rowOf.emplace(row.mac, &row);

  judgement.changes.hosts.reserve(records.size());
  for (const scan::ResultRecord& record : records) {
    const auto macs = DeviceMacs(record);
    if (macs.empty()) {
      judgement.changes.hosts.emplace_back();
      continue;
    }
    DeviceHistory history;
    // A new MAC left out by the bounds has no row: this sighting is all.
    history.firstSeen = history.lastSeen = ObservedAt(record, now);
    if (auto row = rowOf.find(macs.front()); row != rowOf.end()) {
      history.firstSeen = row->second->firstSeen;
      history.lastSeen = row->second->lastSeen;
    }
    // A conflict's second device that is new makes the address worth a look.
    for (const probe::MacAddress& mac : macs)
      if (!known.byMac.count(mac)) history.isNew = true;
    if (auto it = known.byMac.find(macs.front()); it != known.byMac.end()) {
      const Device& before = it->second;
      // Only a sighting at least as new as the inventory's moves a device:
      // an older one recorded late is no move back.
      const std::vector<const scan::ResultRecord*>& seen = seenAt.at(macs.front());
      // A device named before any scan saw it was nowhere: no move.
      if (!before.address.empty() && ObservedSpan(seen, now).second >= before.lastSeen &&
          !SeenAt(seen, before.address)) {
        history.previousAddress = before.address;
        history.previousSeen = before.lastSeen;
      }
    }
    judgement.changes.hosts.push_back(std::move(history));
  }

  // An address that answered without a MAC (the neighbour table had none
  // in time) may still hold its device: that says nothing either. Nor does
  // a look at an address older than the device's last sighting there.
  std::set<std::string> heldByUnknown;
  std::map<std::string, std::int64_t> lookedAt;
  for (const scan::ResultRecord& record : records) {
    const std::string address = StoredAddress(record);
    if (record.Present() && DeviceMacs(record).empty()) heldByUnknown.insert(address);
    std::int64_t& when = lookedAt[address];
    when = std::max(when, ObservedAt(record, now));
  }
  for (const Device& device : known.atCovered)
    if (!seenAt.count(device.mac) && !heldByUnknown.count(device.address) &&
        device.lastSeen <= lookedAt[device.address])
      judgement.changes.gone.push_back(device);
  judgement.changes.goneLeftOut = BoundGoneList(judgement.changes.gone) + known.atCoveredNotRead;
  return judgement;
}

}  // namespace zarvent::inventory
