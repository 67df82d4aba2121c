#pragma once
// Whether a MAC address was set locally instead of assigned by a maker:
// randomised "private" Wi-Fi addresses, virtual machines and containers. Its
// vendor lookup means nothing.
#include "MacAddress.h"

namespace zarvent::probe {

// The U/L bit: the second lowest bit of the first byte.
constexpr bool IsLocallyAdministered(const MacAddress& mac) { return (mac[0] & 0x02) != 0; }

}  // namespace zarvent::probe
