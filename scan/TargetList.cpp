#include "TargetList.h"

#include <algorithm>
#include <array>

#include "PrefixMask.h"

namespace zarvent::scan {
namespace {

constexpr char kNotAnAddress[] = "应为点分十进制的 IPv4 地址, 如 192.168.1.10";
constexpr char kPartTooLarge[] = "每段应为 0 到 255";
constexpr char kLeadingZero[] = "不接受前导零, 以免被当作八进制";
constexpr char kBadPrefixLength[] = "前缀长度应为 0 到 32";
constexpr char kReversedRange[] = "起始地址大于结束地址";

// Inclusive, so that a block ending at 255.255.255.255 needs no 33rd bit.
struct Span {
  uint32_t first;
  uint32_t last;
};

// A message quotes what the user typed; scripts may pass anything, so the text
// is cut short and control bytes cannot move the cursor or clear the screen.
std::string Shown(std::string_view text) {
  constexpr std::size_t kMaxShown = 64;
  bool cut = text.size() > kMaxShown;
  if (cut) {
    std::size_t end = kMaxShown;
    // Back off to the start of a UTF-8 sequence rather than split one.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
  }
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (cut) shown += "…";
  return shown;
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The address, or why the text is none.
std::variant<uint32_t, const char*> ReadDottedQuad(std::string_view text) {
  std::array<std::string_view, 4> parts;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    std::size_t dot = text.find('.', start);
    if (count == parts.size()) return kNotAnAddress;
    parts[count++] = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != parts.size()) return kNotAnAddress;
  for (std::string_view part : parts)
    if (!AllDigits(part)) return kNotAnAddress;
  for (std::string_view part : parts)
    if (part.size() > 1 && part[0] == '0') return kLeadingZero;
  uint32_t address = 0;
  for (std::string_view part : parts) {
    if (part.size() > 3) return kPartTooLarge;
    uint32_t value = 0;
    for (char c : part) value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 255) return kPartTooLarge;
    address = address << 8 | value;
  }
  return address;
}

std::variant<uint32_t, std::string> ReadAddressOf(std::string_view item, std::string_view text) {
  auto read = ReadDottedQuad(text);
  if (auto* address = std::get_if<uint32_t>(&read)) return *address;
  // Inside a block or a range, say which half is wrong.
  if (text.empty()) return std::string("缺少地址");
  std::string why = std::get<const char*>(read);
  if (text.size() != item.size()) why = Shown(text) + ": " + why;
  return why;
}

std::optional<int> ReadPrefixLength(std::string_view text) {
  if (!AllDigits(text) || text.size() > 2 || (text.size() == 2 && text[0] == '0')) return {};
  int length = text[0] - '0';
  if (text.size() == 2) length = length * 10 + (text[1] - '0');
  if (length > 32) return {};
  return length;
}

std::variant<Span, std::string> ReadBlock(std::string_view item, std::size_t slash) {
  auto address = ReadAddressOf(item, item.substr(0, slash));
  if (auto* why = std::get_if<std::string>(&address)) return *why;
  auto length = ReadPrefixLength(item.substr(slash + 1));
  if (!length) return std::string(kBadPrefixLength);
  const uint32_t mask = probe::PrefixMask(*length);
  uint32_t network = std::get<uint32_t>(address) & mask;
  uint32_t broadcast = network | ~mask;
  // A /31 or /32 has no network or broadcast address (RFC 3021).
  if (*length <= 30) return Span{network + 1, broadcast - 1};
  return Span{network, broadcast};
}

std::variant<Span, std::string> ReadRange(std::string_view item, std::size_t dash) {
  auto first = ReadAddressOf(item, item.substr(0, dash));
  if (auto* why = std::get_if<std::string>(&first)) return *why;
  auto last = ReadAddressOf(item, item.substr(dash + 1));
  if (auto* why = std::get_if<std::string>(&last)) return *why;
  if (std::get<uint32_t>(first) > std::get<uint32_t>(last)) return std::string(kReversedRange);
  return Span{std::get<uint32_t>(first), std::get<uint32_t>(last)};
}

std::variant<Span, std::string> ReadItem(std::string_view item) {
  if (std::size_t slash = item.find('/'); slash != std::string_view::npos)
    return ReadBlock(item, slash);
  if (std::size_t dash = item.find('-'); dash != std::string_view::npos)
    return ReadRange(item, dash);
  auto address = ReadAddressOf(item, item);
  if (auto* why = std::get_if<std::string>(&address)) return *why;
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
  if (args.empty()) return TargetError{"缺少扫描目标"};
  std::vector<Span> spans;
  for (const std::string& arg : args) {
    std::string_view rest = arg;
    for (;;) {
      std::size_t comma = rest.find(',');
      std::string_view item = TrimBlanks(rest.substr(0, comma));
      if (item.empty()) return TargetError{"目标列表有空项: \"" + Shown(arg) + "\""};
      auto span = ReadItem(item);
      if (auto* why = std::get_if<std::string>(&span))
        return TargetError{"无效的目标: " + Shown(item) + " (" + *why + ")"};
      spans.push_back(std::get<Span>(span));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::vector<Span> merged = Merged(std::move(spans));
  uint64_t count = 0;
  for (const Span& s : merged) count += uint64_t{s.last} - s.first + 1;
  if (count > kMaxTargetAddresses)
    return TargetError{"目标过多: 共 " + std::to_string(count) + " 个地址, 一次最多 " +
                       std::to_string(kMaxTargetAddresses) + " 个 (一个 /16)"};
  std::vector<uint32_t> addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  for (const Span& s : merged)
    for (uint64_t a = s.first; a <= s.last; ++a) addresses.push_back(static_cast<uint32_t>(a));
  return addresses;
}

}  // namespace zarvent::scan
