#pragma once
// The machine's own IPv4 networks as scan targets, for "scan my LAN" without
// typing a range.
#include <cstdint>
#include <string>
#include <vector>

#include "InterfaceTable.h"

namespace zarvent::scan {

// No interface's network larger than one run may cover (kMaxTargetAddresses).
inline constexpr int kMinLocalPrefixLength = 16;

struct LocalNetwork {
  std::string interface;  // the label the address is listed under
  uint32_t network = 0;   // host byte order, host bits cleared
  int prefixLength = 0;
};

struct LocalNetworks {
  // Each network once (first interface that has it), in interface order.
  std::vector<LocalNetwork> networks;
  // Networks larger than a /16: left out, the others are still scanned (a
  // VPN's /8 must not stop the scan of the LAN beside it).
  std::vector<LocalNetwork> tooLarge;
};

// The networks of the addresses of interfaces that are up and not loopback.
LocalNetworks FindLocalNetworks(const std::vector<probe::InterfaceAddress>& addresses);

// "10.1.2.0/24", as ParseTargetList reads it: network and broadcast addresses
// are left out there exactly as for a typed block (up to /30; /31 and /32
// keep all their addresses).
std::string CidrText(const LocalNetwork& network);

// The line telling the user a network was left out: TooLargeMessage in the
// texts library (TargetTexts.h).

}  // namespace zarvent::scan
