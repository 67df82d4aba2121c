#pragma once
// Scan targets as scripts and admins of several subnets write them: CIDR
// blocks, inclusive ranges and single addresses, several per argument
// separated by commas. Only strict dotted quads are taken, so that no text
// means one address to this program and another to inet_aton (octal, hex,
// short forms).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarvent::scan {

// One run may cover a /16; more would keep the neighbour table and the result
// list busy far longer than anyone waits at a prompt.
inline constexpr std::size_t kMaxTargetAddresses = 65536;

struct TargetError {
  std::string message;  // Chinese, names the text at fault
};

// Four decimal parts 0-255 without signs or leading zeros -> host byte order.
std::optional<uint32_t> ParseDottedQuad(std::string_view text);

// "a.b.c.d" for an address in host byte order.
std::string FormatDottedQuad(uint32_t address);

// Every address the arguments name, in host byte order, ascending, each once.
// "10.1.2.0/24" (host bits cleared; network and broadcast addresses left out
// up to /30), "10.1.2.5-10.1.2.80" (inclusive), "10.1.2.7". Blanks around an
// item are ignored; empty items are errors.
std::variant<std::vector<uint32_t>, TargetError> ParseTargetList(
    const std::vector<std::string>& args);

}  // namespace zarvent::scan
