/*
 * Checks three typed fields and turns them into a scan range. ValidateRange trims them, refuses
 * empty fields and host numbers that are not plain digits, then joins the prefix to each host
 * number and lets ParseIPv4 read the whole, part by part, through TextToInt. A prefix part may
 * therefore be written in hexadecimal, as $0A for 10, which a host number may not.
 */
#include "RangeValidation.h"

namespace zarvent::scan {
namespace {

// Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is signed, and
// would be trimmed as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlankOrControl(text[b])) ++b;
  while (e > b && IsBlankOrControl(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::optional<int32_t> TextToInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == s.size()) return std::nullopt;  // no digits
  if (hex) {
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
      int d = HexDigit(s[i]);
      // Tested before the shift: a larger value would lose its top bits. Leading zeros do not
      // count towards the limit.
      if (d < 0 || v > 0x0fffffffu) return std::nullopt;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    // Unsigned arithmetic wraps, so "-$1" becomes 0xFFFFFFFF and is returned as -1.
    uint32_t result = negative ? 0u - v : v;
    return static_cast<int32_t>(result);
  }
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    // Stops long input before v can overflow. 2147483648 itself must pass here, since with a minus
    // sign it is INT32_MIN; without one the range check below refuses it.
    if (v > int64_t{1} << 31) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

// True for empty text, so ValidateRange tests for empty fields first.
bool IsDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<uint32_t> ParseIPv4(std::string_view text) {
  int count = 0;
  uint32_t address = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view part;
    auto dot = rest.find('.');
    if (dot != std::string_view::npos) {
      part = rest.substr(0, dot);
      rest = rest.substr(dot + 1);
    } else {
      part = rest;
      rest = {};
    }
    auto value = TextToInt(part);
    // An empty part, as in "10..0.1", has no digits and fails here as well.
    if (!value || *value < 0 || *value > 255 || ++count > 4) return std::nullopt;
    address = (address << 8) | static_cast<uint32_t>(*value);
  }
  if (count != 4) return std::nullopt;
  return address;
}

bool IsValidIPv4(std::string_view text) { return ParseIPv4(text).has_value(); }

std::variant<ScanRange, RangeError> ValidateRange(std::string_view prefixText,
                                                  std::string_view firstText,
                                                  std::string_view lastText) {
  const std::string prefix = Trim(prefixText);
  const std::string first = Trim(firstText);
  const std::string last = Trim(lastText);
  if (prefix.empty()) return RangeError{RangeProblem::NoPrefix, RangeField::Prefix};
  if (first.empty()) return RangeError{RangeProblem::NoHostNumber, RangeField::First};
  if (last.empty()) return RangeError{RangeProblem::NoHostNumber, RangeField::Last};
  if (!IsDigits(first)) return RangeError{RangeProblem::NotDigits, RangeField::First};
  if (!IsDigits(last)) return RangeError{RangeProblem::NotDigits, RangeField::Last};
  const auto firstAddress = ParseIPv4(prefix + "." + first);
  if (!firstAddress) return RangeError{RangeProblem::NotAnAddress, RangeField::Prefix};
  if (!IsValidIPv4(prefix + "." + last))
    return RangeError{RangeProblem::NotAnAddress, RangeField::Prefix};
  // Both conversions have a value: ParseIPv4 has already read the same digits as the fourth part.
  int start = *TextToInt(first);
  int end = *TextToInt(last);
  if (end < start) return RangeError{RangeProblem::EndBeforeStart, RangeField::First};
  // The host number is the fourth part, so the prefix is what lies above it.
  return ScanRange{prefix, *firstAddress & 0xffffff00u, start, end};
}

}  // namespace zarvent::scan
