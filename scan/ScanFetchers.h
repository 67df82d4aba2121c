#pragma once
// Core: the sources a scan asks for the facts of each present address, as
// the window, the command line and tests hand them in. HostFetchers.h makes
// the per-host fetchers of them.
#include <cstdint>
#include <functional>
#include <string>

#include "EchoProber.h"
#include "LookupResult.h"
#include "NeighbourTable.h"
#include "PeerNameQuerier.h"

namespace zarvent::scan {

struct ScanFetchers {
  probe::EchoProber* echo = nullptr;
  std::function<probe::LookupResult(uint32_t ip)> hostName;
  // The kernel's entry for the address, as bytes.
  std::function<probe::MacLookup(uint32_t ip)> macAddress;
  // The maker of a network card; empty when unknown.
  std::function<std::string(const probe::MacAddress& mac)> vendorOf;
  // Asks the host itself for its names and services, right when it answered,
  // while the resolver is asked; done runs once, and the row waits for it.
  // False: not asked. Its names count only where the resolver has none,
  // NetBIOS first; its services and NetBIOS roles tell the device's kind.
  std::function<bool(uint32_t ip, probe::PeerNameQuerier::Done done)> peerNames;
  // The form in which a name is shown (punycode decoded); null: as received.
  std::function<std::string(const std::string& name)> displayName;
  // The kernel's neighbour table, read when the prober sees no ARP itself: an
  // entry a reply confirmed during this scan makes a silent target present.
  // Null: presence comes only from echo answers and the prober's sightings.
  std::function<probe::NeighbourRead()> neighbours;
};

}  // namespace zarvent::scan
