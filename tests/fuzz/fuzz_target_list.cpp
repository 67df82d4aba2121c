// Target lists against a small model of their rules written apart from them:
// lines are arguments. Accepted lists must hold exactly the model's addresses,
// ascending and unique; the model and the parser must agree on what is
// accepted; messages stay short and free of control bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TargetList.h"
#include "TargetTexts.h"

using namespace zarvent::scan;

namespace model {

struct Interval {
  uint64_t low, high;  // inclusive
};

// Counting the dots first means the three searches below always find one. Signs, blanks and empty
// parts are refused.
std::optional<uint64_t> Address(std::string_view s) {
  if (std::count(s.begin(), s.end(), '.') != 3) return {};
  uint64_t address = 0;
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    std::size_t dot = part < 3 ? s.find('.', start) : s.size();
    std::string_view digits = s.substr(start, dot - start);
    // "0" passes, but "00" and "010" do not. Three digits at most also keep value small.
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return {};
    uint64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return {};
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 255) return {};
    address = address * 256 + value;
    start = dot + 1;
  }
  return address;
}

// A slash is looked for before a dash, so an item with both is read as a block and fails in
// Address.
std::optional<Interval> Item(std::string_view item) {
  std::size_t slash = item.find('/');
  if (slash != std::string_view::npos) {
    auto a = Address(item.substr(0, slash));
    std::string_view bits = item.substr(slash + 1);
    // Only one or two digits get through, so std::stoi cannot throw.
    if (!a || bits.empty() || bits.size() > 2 || (bits.size() == 2 && bits[0] == '0') ||
        bits.find_first_not_of("0123456789") != std::string_view::npos)
      return {};
    int n = std::stoi(std::string(bits));
    if (n > 32) return {};
    uint64_t size = uint64_t{1} << (32 - n);
    uint64_t low = *a / size * size, high = low + size - 1;
    // The first and last address are left out, so a /30 keeps two of its four. On a /31 this would
    // turn the interval round, with low above high.
    if (n <= 30) return Interval{low + 1, high - 1};
    return Interval{low, high};
  }
  std::size_t dash = item.find('-');
  if (dash != std::string_view::npos) {
    auto a = Address(item.substr(0, dash)), b = Address(item.substr(dash + 1));
    if (!a || !b || *a > *b) return {};
    return Interval{*a, *b};
  }
  auto a = Address(item);
  if (!a) return {};
  return Interval{*a, *a};
}

// The intervals of all items, or nothing when any item is bad.
std::optional<std::vector<Interval>> Items(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  std::vector<Interval> all;
  for (const std::string& arg : args) {
    std::size_t start = 0;
    for (;;) {
      std::size_t comma = arg.find(',', start);
      std::string item = arg.substr(start, comma == std::string::npos ? comma : comma - start);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.erase(0, 1);
      auto interval = Item(item);
      if (!interval) return {};
      all.push_back(*interval);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return all;
}

// Counts overlapping addresses once. For 1-5 and 3-8 the first adds 5 and sets next to 6, the
// second adds 6 to 8, in all 8.
uint64_t UnionSize(std::vector<Interval> all) {
  std::sort(all.begin(), all.end(),
            [](const Interval& a, const Interval& b) { return a.low < b.low; });
  uint64_t size = 0, next = 0;  // next: first address not yet counted
  for (const Interval& i : all) {
    uint64_t from = std::max(i.low, next);
    // An interval wholly inside those counted adds nothing and must not move next back.
    if (i.high >= from) {
      size += i.high - from + 1;
      next = i.high + 1;
    }
  }
  return size;
}

}  // namespace model

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t start = 0;;) {
    std::size_t end = all.find('\n', start);
    args.emplace_back(all.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The loop makes one empty argument from empty input; clearing it tests a list with no
  // arguments.
  if (size == 0) args.clear();

  auto expected = model::Items(args);
  // The limit applies to distinct addresses, so repeated items do not use it up.
  bool modelAccepts = expected && model::UnionSize(*expected) <= kMaxTargetAddresses;
  auto result = ParseTargetList(args);
  if (auto* error = std::get_if<TargetError>(&result)) {
    if (modelAccepts) std::abort();
    const std::string m = zarvent::texts::TargetErrorText(*error);
    if (m.empty() || m.size() > 512) std::abort();
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control bytes.
    for (unsigned char c : m)
      if (c < 0x20 || c == 0x7F) std::abort();
    return 0;
  }
  if (!modelAccepts) std::abort();
  const auto& addresses = std::get<std::vector<uint32_t>>(result);
  // Equal size, strictly ascending order and every address inside an interval together prove that
  // the two sets are the same.
  if (addresses.size() != model::UnionSize(*expected)) std::abort();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0 && addresses[i] <= addresses[i - 1]) std::abort();
    bool inside = std::any_of(expected->begin(), expected->end(), [&](const model::Interval& t) {
      return addresses[i] >= t.low && addresses[i] <= t.high;
    });
    if (!inside) std::abort();
  }
  return 0;
}
