/*
 * Turns one host's collected facts into a result row by narrowing them: one name out of three
 * candidates, one list of MACs without repeats, one kind. RecordOf drives the steps and fills the
 * row as it goes. The kind is judged last because it reads the MAC and maker back from that row.
 */
#include "HostRecord.h"

#include <algorithm>

#include "LocalMac.h"

namespace zarvent::scan {

namespace {

void ChooseName(const HostFacts& facts, ResultRecord& record) {
  if (!facts.resolverName.empty()) {
    record.name = facts.resolverName;
    record.nameSource = NameSource::Resolver;
  } else if (!facts.peer.netbios.empty()) {
    record.name = facts.peer.netbios;
    record.nameSource = NameSource::Netbios;
  } else if (!facts.peer.mdns.empty()) {
    record.name = facts.peer.mdns;
    record.nameSource = NameSource::Mdns;
  }
}

std::vector<MacAddress> DistinctMacs(const HostFacts& facts) {
  std::vector<MacAddress> macs;
  // Goes in first, so it leads the list: neighbour A with ARP replies B, A, B gives A, B.
  if (facts.neighbourMac) macs.push_back(*facts.neighbourMac);
  for (const MacAddress& mac : facts.arpMacs)
    if (std::find(macs.begin(), macs.end(), mac) == macs.end()) macs.push_back(mac);
  return macs;
}

DeviceFacts KindFacts(const HostFacts& facts, const ResultRecord& record) {
  DeviceFacts kind;
  kind.services = facts.peer.services;
  kind.netbiosWorkstation = !facts.peer.netbios.empty();
  kind.netbiosFileServer = facts.peer.fileServer;
  kind.netbiosDomainController = facts.peer.domainController;
  // A locally set MAC has no maker to speak of.
  if (const std::optional<MacAddress> mac = record.Mac();
      mac && !probe::IsLocallyAdministered(*mac))
    kind.vendor = record.Vendor();
  // 0 means not known, so the optional stays empty and the TTL rule is skipped.
  if (facts.ttl > 0) kind.ttl = facts.ttl;
  return kind;
}

}  // namespace

std::vector<SeenMac> WithVendors(const std::vector<MacAddress>& macs, const VendorOf& vendorOf) {
  std::vector<SeenMac> seen;
  seen.reserve(macs.size());
  for (const MacAddress& mac : macs)
    seen.push_back({mac, vendorOf ? vendorOf(mac) : std::string()});
  return seen;
}

ResultRecord RecordOf(const HostFacts& facts, const VendorOf& vendorOf,
                      const DisplayName& displayName) {
  ResultRecord record;
  record.address = facts.address;
  record.ip = facts.ip;
  record.presence = facts.presence;
  record.observedAt = facts.observedAt;
  // The remaining fields keep their defaults, even if the sheet holds a name or MACs.
  if (!record.Present()) return record;
  if (record.Answered()) record.rttMs = facts.rttMs;
  ChooseName(facts, record);
  // Changes only the text; nameSource still tells where the chosen name came from.
  if (displayName && !record.name.empty()) record.name = displayName(record.name);
  record.macs = WithVendors(DistinctMacs(facts), vendorOf);
  record.services = facts.peer.services;
  record.kind = ClassifyDevice(KindFacts(facts, record));
  return record;
}

}  // namespace zarvent::scan
