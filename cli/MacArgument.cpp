/*
 * Reads a typed MAC address strictly by position, accepting no shortened or mixed form.
 */
#include "MacArgument.h"

namespace zarvent::cli {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<probe::MacAddress> ParseMacArgument(std::string_view text) {
  // Six pairs and five separators make 17 characters, which keeps every index below in range.
  if (text.size() != 17) return std::nullopt;
  const char separator = text[2];
  if (separator != '-' && separator != ':') return std::nullopt;
  probe::MacAddress mac{};
  for (std::size_t i = 0; i < mac.size(); ++i) {
    // For i from 1 to 5 this checks positions 2, 5, 8, 11 and 14.
    if (i > 0 && text[i * 3 - 1] != separator) return std::nullopt;
    const int high = HexDigit(text[i * 3]), low = HexDigit(text[i * 3 + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    mac[i] = static_cast<uint8_t>(high * 16 + low);
  }
  if (!probe::IsHostMac(mac)) return std::nullopt;
  return mac;
}

}  // namespace zarvent::cli
