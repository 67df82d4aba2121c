// The range checks against a small model of their rules written apart from
// them: any disagreement is a failure, not only a crash.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "RangeValidation.h"
#include "ScanTarget.h"

using namespace zarvent::scan;

namespace model {

// Blanks, a sign, then decimal digits or a hex prefix and hex digits; the
// value in wide arithmetic, then the run time's 32-bit view of it.
std::optional<int64_t> ToInt(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  s.remove_prefix(i);
  int sign = 1;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    sign = s.front() == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  int base = 10;
  for (std::string_view p : {"0x", "0X", "$", "x", "X"}) {
    if (s.substr(0, p.size()) == p) {
      base = 16;
      s.remove_prefix(p.size());
      break;
    }
  }
  if (s.empty()) return std::nullopt;
  __int128 v = 0;
  for (char c : s) {
    int d = (c >= '0' && c <= '9')               ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
    if (d < 0) return std::nullopt;
    v = v * base + d;
    if (v > (__int128(1) << 40)) v = __int128(1) << 40;  // saturate: already out of range
  }
  if (base == 16) {
    if (v > 0xffffffffLL) return std::nullopt;
    auto u = static_cast<uint32_t>(static_cast<uint64_t>(v));
    if (sign < 0) u = 0u - u;
    return static_cast<int32_t>(u);
  }
  v *= sign;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int64_t>(v);
}

// The address a valid text stands for, host byte order.
std::optional<uint32_t> ReadIPv4(std::string_view t) {
  if (t.empty()) return std::nullopt;
  if (t.back() == '.') t.remove_suffix(1);  // one closing dot is tolerated
  uint32_t address = 0;
  int parts = 0;
  size_t start = 0;
  for (;;) {
    size_t dot = t.find('.', start);
    std::string_view part =
        t.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto v = ToInt(part);
    if (!v || *v < 0 || *v > 255 || ++parts > 4) return std::nullopt;
    address = (address << 8) | static_cast<uint32_t>(*v);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts != 4) return std::nullopt;
  return address;
}

bool ValidIPv4(std::string_view t) { return ReadIPv4(t).has_value(); }

}  // namespace model

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  if (TextToInt(all) != model::ToInt(all)) std::abort();
  if (IsValidIPv4(all) != model::ValidIPv4(all)) std::abort();

  // Three fields separated by newlines.
  size_t a = all.find('\n');
  size_t b = a == std::string_view::npos ? a : all.find('\n', a + 1);
  if (b == std::string_view::npos) return 0;
  auto prefix = all.substr(0, a), first = all.substr(a + 1, b - a - 1), last = all.substr(b + 1);
  auto result = ValidateRange(prefix, first, last);
  if (auto* r = std::get_if<ScanRange>(&result)) {
    if (r->start < 0 || r->start > r->end || r->end > 255) std::abort();
    if (!model::ValidIPv4(r->prefix + "." + std::to_string(r->start))) std::abort();
    if (r->prefix != Trim(prefix)) std::abort();
    // What is scanned is what the checks read: first and last target.
    auto targets = RangeTargets(*r);
    if (targets.size() != static_cast<size_t>(r->end - r->start + 1)) std::abort();
    for (int host : {r->start, r->end}) {
      const ScanTarget& t = targets[static_cast<size_t>(host - r->start)];
      auto read = model::ReadIPv4(r->prefix + "." + std::to_string(host));
      if (!read || ntohl(t.ip) != *read) std::abort();
      if (t.address != r->prefix + "." + std::to_string(host)) std::abort();
    }
  }
  return 0;
}
