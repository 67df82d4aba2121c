#pragma once
// The texts the windows show for the device inventory's facts: the new and
// moved marks' tooltips, the summary after a scan, and
// why the inventory could not be used. The inventory itself words nothing.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Device.h"
#include "ExportGrid.h"
#include "InventoryError.h"
#include "ScanChanges.h"

namespace zarvent::views {

inline constexpr char kNewDeviceText[] = "新设备：首次发现";

// Unix seconds as local time, "2026-12-16 15:40:00".
QString LocalTimeText(std::int64_t unixSeconds);

// The line a scanned device adds to its row's tooltips: that it is new, or
// where and when it was last seen before it moved; empty otherwise.
QString DeviceHistoryText(const inventory::DeviceHistory& history);

// "新设备 2 · 已离线 1"; the moved devices between them when there are any;
// after them, what the inventory's bounds left out (a hostile link).
QString ChangesSummaryText(const inventory::ScanChanges& changes);


// Why the inventory could not be opened or written, and that the results
// stay shown; plain text, worded as on the command line (texts library).
QString InventoryErrorText(const inventory::InventoryError& error);
// Any other failure of the inventory (memory, a thread).
QString InventoryFailureText(const QString& reason);
// A file that was not a usable inventory was moved to movedTo; a new one was made.
QString InventoryMovedAsideText(const std::string& movedTo);
// A damaged inventory was moved to movedTo; carried devices went into the new one.
QString InventoryDamagedText(const std::string& movedTo, std::size_t carried);

}  // namespace zarvent::views
