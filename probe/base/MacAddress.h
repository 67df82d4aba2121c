#pragma once
// An Ethernet (EUI-48) address, in the order of its bytes on the wire.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zarvent::probe {

using MacAddress = std::array<uint8_t, 6>;

// A MAC a single host can hold: not all zero (none) and not a group address
// (the broadcast address is one too).
constexpr bool IsHostMac(const MacAddress& mac) { return mac != MacAddress{} && !(mac[0] & 0x01); }

// Distinct MACs reported for one address: more than any real conflict shows;
// a peer forging replies with ever new MACs gets no further.
inline constexpr std::size_t kMaxMacsPerAddress = 8;

}  // namespace zarvent::probe
