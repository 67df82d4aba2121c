#pragma once
// The query command's checks of the three range fields. Texts are UTF-8; the
// checks look at bytes, as the program always has.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zarvent::scan {

// Removes characters of code 32 and below at both ends.
std::string Trim(std::string_view text);

// The run time's text-to-integer conversion: leading blanks, one sign, decimal
// (leading zeros stay decimal) or hexadecimal after "$", "x", "X", "0x", "0X";
// all of the text must be used. Decimal must fit 32 bits signed; hexadecimal
// takes 32 bits and bit 31 makes it negative.
std::optional<int32_t> TextToInt(std::string_view text);

bool IsDigits(std::string_view text);
// Four dot-separated parts, each a TextToInt value from 0 to 255; the address
// in host byte order.
std::optional<uint32_t> ParseIPv4(std::string_view text);
bool IsValidIPv4(std::string_view text);

enum class RangeField { Prefix, First, Last };

// Which check failed, in the order they run (the edges word each one).
enum class RangeProblem {
  NoPrefix,       // the prefix field is empty
  NoHostNumber,   // a host number field is empty
  NotDigits,      // a host number holds something other than digits
  NotAnAddress,   // prefix and host number make no IPv4 address
  EndBeforeStart  // the last host number is below the first
};

struct RangeError {
  RangeProblem problem;
  RangeField focus;
};

struct ScanRange {
  std::string prefix;  // trimmed, as typed: for the address texts only
  uint32_t base = 0;   // the prefix as the checks read it, host number 0, host byte order
  int start = 0;
  int end = 0;
};

// The eight checks in order; the first that fails decides.
std::variant<ScanRange, RangeError> ValidateRange(std::string_view prefixText,
                                                  std::string_view firstText,
                                                  std::string_view lastText);

}  // namespace zarvent::scan
