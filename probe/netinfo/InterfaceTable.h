#pragma once
// The machine's interfaces and their IPv4 addresses, from getifaddrs(): the
// local networks to scan, and our end of each link for ARP.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "MacAddress.h"
#include "SystemError.h"

namespace zarvent::probe {

struct InterfaceAddress {
  std::string label;   // as the address is listed: the device, or an alias "eth0:1"
  std::string device;  // the device's name: label up to its ':'
  bool up = false;     // IFF_UP
  bool loopback = false;
  uint32_t address = 0;  // host byte order
  int prefixLength = 0;  // 0-32
};

struct InterfaceLink {
  std::string device;
  int index = 0;
  bool up = false;
  bool loopback = false;
  bool noArp = false;             // IFF_NOARP: no ARP on this link (tunnels, WireGuard)
  std::optional<MacAddress> mac;  // only for Ethernet-like links (6-byte addresses)
};

struct InterfaceTable {
  std::vector<InterfaceAddress> addresses;  // one per IPv4 address
  std::vector<InterfaceLink> links;         // one per device with a link-layer entry
};

// The table of the current network namespace.
std::variant<InterfaceTable, SystemError> ReadInterfaceTable();

// The number of leading one bits when mask (host byte order) is a proper
// netmask; nothing for a mask with holes.
std::optional<int> PrefixLength(uint32_t mask);

}  // namespace zarvent::probe
