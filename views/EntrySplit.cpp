#include "EntrySplit.h"

#include <algorithm>

namespace zarvent::views {
namespace {

constexpr auto npos = std::string_view::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The part of an address before its host number, dot included.
std::string_view AddressPrefix(std::string_view address) {
  auto dot = address.rfind('.');
  return dot == npos ? std::string_view{} : address.substr(0, dot + 1);
}

// Whether prefix + host number + "|" follows the "," at comma.
bool AddressFollows(std::string_view text, std::size_t comma, std::string_view prefix) {
  std::string_view rest = text.substr(comma + 1);
  if (!rest.starts_with(prefix)) return false;
  rest.remove_prefix(prefix.size());
  auto digits =
      static_cast<std::size_t>(std::find_if_not(rest.begin(), rest.end(), IsDigit) - rest.begin());
  return digits > 0 && digits < rest.size() && rest[digits] == '|';
}

// Address, name and MAC all present, and the MAC free of ",".
bool HasAllFields(std::string_view entry) {
  auto first = entry.find('|');
  auto last = entry.rfind('|');
  return first != npos && last != first && entry.find(',', last) == npos;
}

HostEntry Fields(std::string_view entry) {
  auto first = entry.find('|');
  if (first == npos) return {std::string(entry), {}, {}};
  auto last = entry.rfind('|');
  if (last == first)
    return {std::string(entry.substr(0, first)), std::string(entry.substr(first + 1)), {}};
  return {std::string(entry.substr(0, first)),
          std::string(entry.substr(first + 1, last - first - 1)),
          std::string(entry.substr(last + 1))};
}

}  // namespace

std::vector<HostEntry> SplitEntries(std::string_view text) {
  std::vector<HostEntry> hosts;
  if (text.empty()) return hosts;
  // Every entry is written with a "," in front; the first one only opens the text.
  if (text.front() == ',') text.remove_prefix(1);
  const std::string_view prefix = AddressPrefix(text.substr(0, text.find('|')));

  std::size_t start = 0;
  for (auto comma = text.find(','); comma != npos; comma = text.find(',', comma + 1)) {
    std::string_view entry = text.substr(start, comma - start);
    if (AddressFollows(text, comma, prefix) && HasAllFields(entry)) {
      hosts.push_back(Fields(entry));
      start = comma + 1;
    }
  }
  hosts.push_back(Fields(text.substr(start)));
  return hosts;
}

}  // namespace zarvent::views
