#pragma once
// A text file from a user's spreadsheet as UTF-8: saved by a Chinese
// Windows program it may be GB18030 (or its subsets GBK and GB2312), and
// saved as UTF-8 it may start with a byte order mark.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarvent::inventory {

// How many code points text holds; nothing when it is not well-formed UTF-8
// (shortest forms, no surrogates, at most U+10FFFF).
std::optional<std::size_t> Utf8CodePoints(std::string_view text);

// The bytes as UTF-8 without a byte order mark: as they are when they are
// well-formed UTF-8 (ASCII is), else converted from GB18030 by the C
// library's iconv. Nothing when they are neither.
std::optional<std::string> TextAsUtf8(std::string_view bytes);

}  // namespace zarvent::inventory
