/*
 * Fills the fetchers with the system's own lookups; echo stays null until PlannedFetchers() sets
 * it.
 */
#include "SystemFetchers.h"

#include <memory>

#include "HostLookup.h"
#include "IdnName.h"
#include "MacVendors.h"
#include "NeighbourTable.h"

namespace zarvent::scan {

ScanFetchers SystemFetchers(std::shared_ptr<PeerQuerierSlot> peers) {
  ScanFetchers f;
  f.hostName = probe::LookupHostName;
  f.macAddress = probe::GetMacAddress;
  // Shared because std::function copies its callable: every copy of the fetchers then uses this
  // one registry object.
  auto vendors = std::make_shared<probe::MacVendors>();
  f.vendorOf = [vendors](const probe::MacAddress& mac) { return vendors->VendorOf(mac); };
  // Without a slot peerNames stays null.
  if (peers) {
    // Lives as long as any scan that asks it.
    f.peerNames = [peers = std::move(peers)](uint32_t ip, probe::PeerNameQuerier::Done done) {
      return peers->Ask(ip, std::move(done));
    };
  }
  f.displayName = [](const std::string& name) { return probe::DecodeIdnName(name); };
  f.neighbours = probe::ReadNeighbourTable;
  return f;
}

}  // namespace zarvent::scan
