/*
 * Reads each comma-separated item into an inclusive span, merges the spans, and expands them into
 * addresses once their total has passed the limit. The readers hand back either a value or a
 * fault, so the first bad item ends the parse and its reason climbs unchanged to ParseTargetList.
 * Faults hold views into the caller's arguments; ParseTargetList copies them into strings for the
 * error it returns.
 */
#include "TargetList.h"

#include <algorithm>
#include <array>

#include "PrefixMask.h"

namespace zarvent::scan {
namespace {

using Why = TargetError::Why;

// Inclusive, so that a block ending at 255.255.255.255 needs no 33rd bit.
struct Span {
  uint32_t first;
  uint32_t last;
};

std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// False for empty text, so a caller that gets true may read text[0].
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The address, or why the text is none.
std::variant<uint32_t, Why> ReadDottedQuad(std::string_view text) {
  std::array<std::string_view, 4> parts;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    std::size_t dot = text.find('.', start);
    // Checked before storing, so a fifth part as in "1.2.3.4.5" cannot be written past the array.
    if (count == parts.size()) return Why::NotAnAddress;
    parts[count++] = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != parts.size()) return Why::NotAnAddress;
  // The shape of all four parts is checked before any value, so "01.x.1.1" is NotAnAddress rather
  // than LeadingZero.
  for (std::string_view part : parts)
    if (!AllDigits(part)) return Why::NotAnAddress;
  for (std::string_view part : parts)
    if (part.size() > 1 && part[0] == '0') return Why::LeadingZero;
  uint32_t address = 0;
  for (std::string_view part : parts) {
    // Without leading zeros, more than three digits means more than 255; refusing them here also
    // keeps value from overflowing.
    if (part.size() > 3) return Why::PartTooLarge;
    uint32_t value = 0;
    for (char c : part) value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 255) return Why::PartTooLarge;
    address = address << 8 | value;
  }
  return address;
}

// Why an item is no target, and the half of a block or range at fault.
struct Fault {
  Why why;
  std::string_view part;
};

// text is item itself or a piece cut from it, so comparing sizes is enough to tell them apart:
// "10.1.2.x/24" reports the part "10.1.2.x", a lone "10.1.2.x" reports none.
std::variant<uint32_t, Fault> ReadAddressOf(std::string_view item, std::string_view text) {
  auto read = ReadDottedQuad(text);
  if (auto* address = std::get_if<uint32_t>(&read)) return *address;
  if (text.empty()) return Fault{Why::MissingAddress, {}};
  // Inside a block or a range, say which half is wrong.
  return Fault{std::get<Why>(read), text.size() != item.size() ? text : std::string_view()};
}

// "0" is a length, "08" and "00" are not; two digits at most need no overflow check.
std::optional<int> ReadPrefixLength(std::string_view text) {
  if (!AllDigits(text) || text.size() > 2 || (text.size() == 2 && text[0] == '0')) return {};
  int length = text[0] - '0';
  if (text.size() == 2) length = length * 10 + (text[1] - '0');
  if (length > 32) return {};
  return length;
}

std::variant<Span, Fault> ReadBlock(std::string_view item, std::size_t slash) {
  auto address = ReadAddressOf(item, item.substr(0, slash));
  if (auto* fault = std::get_if<Fault>(&address)) return *fault;
  auto length = ReadPrefixLength(item.substr(slash + 1));
  if (!length) return Fault{Why::BadPrefixLength, {}};
  const uint32_t mask = probe::PrefixMask(*length);
  uint32_t network = std::get<uint32_t>(address) & mask;
  uint32_t broadcast = network | ~mask;
  // A /31 or /32 has no network or broadcast address (RFC 3021).
  if (*length <= 30) return Span{network + 1, broadcast - 1};
  return Span{network, broadcast};
}

// Equal ends give one address. Blanks beside the dash are not trimmed, so they make that half
// NotAnAddress.
std::variant<Span, Fault> ReadRange(std::string_view item, std::size_t dash) {
  auto first = ReadAddressOf(item, item.substr(0, dash));
  if (auto* fault = std::get_if<Fault>(&first)) return *fault;
  auto last = ReadAddressOf(item, item.substr(dash + 1));
  if (auto* fault = std::get_if<Fault>(&last)) return *fault;
  if (std::get<uint32_t>(first) > std::get<uint32_t>(last)) return Fault{Why::ReversedRange, {}};
  return Span{std::get<uint32_t>(first), std::get<uint32_t>(last)};
}

// The slash is looked for first, so an item with both signs is read as a block and its address
// half is at fault.
std::variant<Span, Fault> ReadItem(std::string_view item) {
  if (std::size_t slash = item.find('/'); slash != std::string_view::npos)
    return ReadBlock(item, slash);
  if (std::size_t dash = item.find('-'); dash != std::string_view::npos)
    return ReadRange(item, dash);
  auto address = ReadAddressOf(item, item);
  if (auto* fault = std::get_if<Fault>(&address)) return *fault;
  return Span{std::get<uint32_t>(address), std::get<uint32_t>(address)};
}

// Sorts and joins overlapping or touching spans, so the count is exact before
// anything is expanded (a /0 must not become four billion entries first).
std::vector<Span> Merged(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.first < b.first; });
  std::vector<Span> merged;
  for (const Span& s : spans) {
    if (!merged.empty() && uint64_t{s.first} <= uint64_t{merged.back().last} + 1)
      merged.back().last = std::max(merged.back().last, s.last);
    else
      merged.push_back(s);
  }
  return merged;
}

}  // namespace

std::optional<uint32_t> ParseDottedQuad(std::string_view text) {
  auto read = ReadDottedQuad(text);
  if (auto* address = std::get_if<uint32_t>(&read)) return *address;
  return {};
}

std::string FormatDottedQuad(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::variant<std::vector<uint32_t>, TargetError> ParseTargetList(
    const std::vector<std::string>& args) {
  if (args.empty()) return TargetError{TargetError::Problem::NoTargets};
  std::vector<Span> spans;
  for (const std::string& arg : args) {
    std::string_view rest = arg;
    for (;;) {
      std::size_t comma = rest.find(',');
      std::string_view item = TrimBlanks(rest.substr(0, comma));
      if (item.empty()) return TargetError{TargetError::Problem::EmptyItem, Why::NotAnAddress, arg};
      auto span = ReadItem(item);
      if (auto* fault = std::get_if<Fault>(&span))
        return TargetError{TargetError::Problem::BadItem, fault->why, std::string(item),
                           std::string(fault->part)};
      spans.push_back(std::get<Span>(span));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::vector<Span> merged = Merged(std::move(spans));
  uint64_t count = 0;
  // Merged spans share no address, so the sum counts each once. The full range holds 4294967296,
  // one more than 32 bits can.
  for (const Span& s : merged) count += uint64_t{s.last} - s.first + 1;
  if (count > kMaxTargetAddresses)
    return TargetError{TargetError::Problem::TooMany, Why::NotAnAddress, {}, {}, count};
  std::vector<uint32_t> addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  for (const Span& s : merged)
    for (uint64_t a = s.first; a <= s.last; ++a) addresses.push_back(static_cast<uint32_t>(a));
  return addresses;
}

}  // namespace zarvent::scan
