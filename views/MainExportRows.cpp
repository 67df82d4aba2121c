#include "MainExportRows.h"

#include "RangeValidation.h"

namespace zarvent::views {

std::optional<std::uint64_t> MainWindowRowCount(std::string_view firstHostText,
                                                std::string_view lastHostText) {
  auto last = scan::TextToInt(scan::Trim(lastHostText));
  if (!last) return std::nullopt;
  auto first = scan::TextToInt(scan::Trim(firstHostText));
  if (!first) return std::nullopt;
  // 64 bits: the fields take any 32-bit number, so the difference may not fit.
  std::int64_t n = std::int64_t{*last} - std::int64_t{*first} + 1;
  if (n < 0) return 0;
  return static_cast<std::uint64_t>(n) + 1;
}

}  // namespace zarvent::views
