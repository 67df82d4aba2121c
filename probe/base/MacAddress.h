#pragma once
// An Ethernet (EUI-48) address, in the order of its bytes on the wire.
#include <array>
#include <cstdint>

namespace zarvent::probe {

using MacAddress = std::array<uint8_t, 6>;

}  // namespace zarvent::probe
