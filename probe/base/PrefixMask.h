#pragma once
// The IPv4 netmask of a prefix length.
#include <cstdint>

namespace zarvent::probe {

// Host byte order; length 0-32. A 0 needs its own case: shifting a 32-bit
// value by 32 is undefined.
constexpr uint32_t PrefixMask(int length) {
  return length == 0 ? 0 : ~uint32_t{0} << (32 - length);
}

}  // namespace zarvent::probe
