#pragma once
// Rows of the IEEE registry files as Debian's ieee-data ships them
// (Registry,Assignment,Organization Name,Organization Address), read with
// RFC 4180 quoting: quoted fields may hold commas, doubled quotes and line
// breaks. The files are data from outside: bad rows are skipped.
#include <cstdint>
#include <functional>
#include <istream>
#include <string_view>

namespace zarvent::probe {

// Longest organisation name kept; the registry's longest is about 110 bytes.
inline constexpr std::size_t kMaxVendorName = 200;

// Calls row(prefix, name) for each row whose assignment is exactly hexDigits
// hex digits (1 to 15) and whose name, blanks trimmed, is at most
// kMaxVendorName bytes and printable UTF-8, and still non-empty once its
// invisible characters (WithoutInvisible) are taken out: a vendor name comes
// from the registry, not from a peer, and real ones hold a stray zero-width
// space or direction mark, so they are tidied rather than refused. The header and bad rows are
// skipped; a row cut off by a stray quote ends at the next line break after
// a bounded length, so one bad row cannot take the rest of the file.
void ForEachVendorRow(std::istream& in, int hexDigits,
                      const std::function<void(uint64_t prefix, std::string_view name)>& row);

}  // namespace zarvent::probe
