#pragma once
// The main window's workbook takes its row count from the two host-number
// fields as they stand, not from the grid.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvent::views {

// Rows to write: last - first + 2 (the header and one per address), 0 when
// that range is negative, none when a field is not a whole number.
std::optional<std::uint64_t> MainWindowRowCount(std::string_view firstHostText,
                                                std::string_view lastHostText);

}  // namespace zarvent::views
