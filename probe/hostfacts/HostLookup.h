#pragma once
// Computer name and MAC address of an address that answered (network byte
// order). Both never throw; no value means nothing was found.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "LookupResult.h"
#include "MacAddress.h"

namespace zarvent::probe {

// Reverse lookup through the system resolver (NSS: files, DNS, mDNS as
// configured); the official name unchanged, or no answer when that name does
// not show what it holds (IsShownName).
LookupResult LookupHostName(uint32_t ip);

// From the kernel's neighbour table; the machine's own address gives the MAC
// of its own interface.
MacLookup GetMacAddress(uint32_t ip);

// "00-1A-2B-3C-4D-5E".
std::string FormatMac(const MacAddress& mac);
// The bytes of a text FormatMac wrote; nothing for any other text.
std::optional<MacAddress> ParseMac(std::string_view text);

// The complete entry for ip in text laid out as /proc/net/arp.
std::optional<MacAddress> FindInArpTable(std::string_view table, uint32_t ip);

}  // namespace zarvent::probe
