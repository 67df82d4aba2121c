#pragma once
// An IPv4 address as a number: one address has one value and one text,
// whatever notation a user typed it in (0x0a.1.2.3, 010.001.002.003).
#include <charconv>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string>

namespace zarvent::probe {

struct Ipv4Address {
  uint32_t value = 0;  // host byte order

  // From the value as sockets hold it, its first byte the most significant.
  static Ipv4Address FromNetworkOrder(uint32_t network) {
    unsigned char b[4];
    std::memcpy(b, &network, sizeof b);
    return {uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]};
  }
  auto operator<=>(const Ipv4Address&) const = default;
};

// Plain dotted decimal: "10.1.2.3".
inline std::string DottedDecimal(Ipv4Address address) {
  char text[16];
  char* end = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) *end++ = '.';
    end = std::to_chars(end, text + sizeof text, address.value >> shift & 0xFF).ptr;
  }
  return std::string(text, end);
}

}  // namespace zarvent::probe
