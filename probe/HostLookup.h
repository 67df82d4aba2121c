#pragma once
// Computer name and MAC address of an address that answered. Both give "无"
// when nothing is found and never throw.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvent::probe {

inline constexpr char kNone[] = "无";

// Reverse lookup through the system resolver (NSS: files, DNS, mDNS as
// configured); the official name unchanged.
std::string LookupHostName(const std::string& address);

// From the kernel's neighbour table; the machine's own address gives the MAC
// of its own interface.
std::string GetMacAddress(const std::string& address);

using MacBytes = std::array<uint8_t, 6>;

// "00-1A-2B-3C-4D-5E".
std::string FormatMac(const MacBytes& mac);

// The complete entry for ip (network order) in text laid out as /proc/net/arp.
std::optional<MacBytes> FindInArpTable(std::string_view table, uint32_t ip);

// The MAC of the local interface that carries ip, if any carries it.
std::optional<MacBytes> LocalInterfaceMac(uint32_t ip);

}  // namespace zarvent::probe
