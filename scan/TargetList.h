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

// Why the targets were refused, as facts; the texts library words it
// (TargetErrorText) and quotes the text at fault safely.
struct TargetError {
  enum class Problem {
    NoTargets,  // no argument at all
    EmptyItem,  // text: the argument with an empty item
    BadItem,    // text: the item; why; part: the half of a block or range at fault
    TooMany,    // count: the addresses named, past kMaxTargetAddresses
  };
  enum class Why {
    NotAnAddress,     // not four dotted decimal parts
    PartTooLarge,     // a part past 255
    LeadingZero,      // a part with a leading zero (octal elsewhere)
    BadPrefixLength,  // not 0 to 32 after the "/"
    ReversedRange,    // the first address past the last
    MissingAddress,   // nothing before or after the "-" or "/"
  };
  Problem problem;
  Why why = Why::NotAnAddress;
  std::string text;
  std::string part;  // empty: the whole item is at fault
  std::uint64_t count = 0;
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
