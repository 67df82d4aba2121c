#pragma once
// The command line's words for the device inventory's facts: its errors,
// a scan's changes and the list of devices.
#include <string>
#include <vector>

#include "DeviceInventory.h"
#include "ResultRecord.h"
#include "ScanChanges.h"
#include "WakeOnLan.h"

namespace zarvent::cli {

// Why the inventory could not be used, the bad file kept under another name
// (and a new inventory begun), why no wake packet went: as the window words
// them (texts library).
std::string InventoryErrorText(const inventory::InventoryError& error);
std::string MovedAsideText(const std::string& path, const std::string& aside);
std::string WakeErrorText(const wake::WakeError& error);
// What the inventory replaced while in use: a damaged file (and the devices
// carried over from it) or a file that was no inventory; empty when neither.
std::string ReplacedFileText(const inventory::DeviceInventory& inventory);

// New and moved devices --changes lists, in the scan's order: as many as the
// gone list holds at most; a flooded link's rest only counted.
inline constexpr int kMaxChangedDevicesListed = 1000;

// --changes: one line per new, moved and gone device, tab-separated
// (新设备/换地址/已离线, address, MAC, name, detail), a line for each list
// that left devices out, then the counts.
std::string ChangesText(const std::vector<scan::ResultRecord>& records,
                        const inventory::ScanChanges& changes);
// The counts alone: "新设备 N · 换地址 M · 已离线 K".
std::string ChangeCountsText(const inventory::ScanChanges& changes);

// --devices: the inventory as text (tab-separated: MAC, address, label,
// name, vendor, first and last seen, note; then a count line), CSV
// (RFC 4180) or JSON ({"devices":[...]}); the CSV is what
// --import-devices reads back.
std::string DevicesText(const std::vector<inventory::Device>& devices);
std::string DevicesCsv(const std::vector<inventory::Device>& devices);
std::string DevicesJson(const std::vector<inventory::Device>& devices);
// --devices --output: the CSV's header and fields as rows of a file.
std::vector<std::vector<std::string>> DevicesGrid(const std::vector<inventory::Device>& devices);

}  // namespace zarvent::cli
