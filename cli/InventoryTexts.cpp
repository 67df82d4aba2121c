/*
 * Turns inventory errors, a scan's changes and the device list into text, without printing or
 * keeping any state. Failure wording comes from the shared texts functions. The plain-text lists
 * are built as tab-separated rows by Line, with free text such as names passed through Cell first
 * so that it cannot add columns or rows. CSV, JSON and the export grid all read kDeviceFields, so
 * a field added or moved there changes all three together.
 */
#include "InventoryTexts.h"

#include <nlohmann/json.hpp>

#include "ChangeJudgement.h"
#include "FieldTable.h"
#include "HostLookup.h"
#include "InventoryBoundTexts.h"
#include "InventoryFailureTexts.h"
#include "ResultFormat.h"
#include "ScanTexts.h"
#include "UtcTime.h"

namespace zarvent::cli {
namespace {

// Names come from the network: no tab or line end may break a row.
std::string Cell(const std::string& text, const char* none = scan::kNoneText) {
  // Columns where an empty value is normal (label, vendor, note) pass "" as none; the others show
  // kNoneText.
  if (text.empty()) return none;
  std::string cell = ValidUtf8(text);
  // Replacing single bytes cannot split a character, since UTF-8 never uses these three values
  // inside a longer sequence.
  for (char& c : cell)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return cell;
}

// A device named before any scan saw it has no times.
std::string SeenAt(const inventory::Device& device, std::int64_t when) {
  // An empty address marks a device no scan has seen, so its stored times mean nothing and must
  // not be formatted.
  return device.address.empty() ? std::string(scan::kNoneText) : IsoUtc(when);
}

std::string Line(std::initializer_list<std::string> cells) {
  std::string line;
  // The tab depends on the line already holding text, so the first cell must not be empty; callers
  // start with a fixed word or a MAC. {"a", "", "b"} gives "a\t\tb".
  for (const std::string& cell : cells) line += (line.empty() ? "" : "\t") + cell;
  return line + "\n";
}

}  // namespace

std::string InventoryErrorText(const inventory::InventoryError& error) {
  return texts::InventoryErrorText(error);
}

std::string MovedAsideText(const std::string&, const std::string& aside) {
  return texts::InventoryMovedAsideText(aside);
}

std::string WakeErrorText(const wake::WakeError& error) { return texts::WakeErrorText(error); }

std::string ReplacedFileText(const inventory::DeviceInventory& inventory) {
  // Damage is asked about first, so when both apply only the damage is told. An empty result makes
  // RunInventoryCommand print nothing.
  if (const auto& damage = inventory.Damage())
    return texts::InventoryDamagedText(damage->movedTo, damage->carried);
  if (inventory.MovedAside()) return MovedAsideText(inventory.Path(), *inventory.MovedAside());
  return {};
}

// The counts come from the changes themselves, not from the lines ChangesText wrote, so its
// listing limit does not lower them.
std::string ChangeCountsText(const inventory::ScanChanges& changes) {
  return "新设备 " + std::to_string(changes.NewCount()) + " · 换地址 " +
         std::to_string(changes.MovedCount()) + " · 已离线 " + std::to_string(changes.GoneCount());
}

std::string ChangesText(const std::vector<scan::ResultRecord>& records,
                        const inventory::ScanChanges& changes) {
  std::string out;
  int listed = 0, leftOut = 0;
  // records[i] and changes.hosts[i] must describe the same host; the loop ends with the shorter of
  // the two.
  for (std::size_t i = 0; i < records.size() && i < changes.hosts.size(); ++i) {
    const auto& history = changes.hosts[i];
    if (!history || (!history->isNew && !history->previousAddress)) continue;
    // The limit counts hosts, not lines: with 1003 changed hosts, 1000 are listed and leftOut ends
    // at 3.
    if (listed == kMaxChangedDevicesListed) {
      ++leftOut;
      continue;
    }
    ++listed;
    const scan::ResultRecord& record = records[i];
    const auto macs = inventory::DeviceMacs(record);
    // front() needs at least one MAC, so a record with a history must have one.
    const std::string mac = probe::FormatMac(macs.front());
    // The two tests are independent: a host that is new and also has a previous address gets two
    // lines.
    if (history->isNew) out += Line({"新设备", record.address, mac, Cell(record.name)});
    if (history->previousAddress)
      out += Line({"换地址", record.address, mac, Cell(record.name),
                   "原地址 " + *history->previousAddress + " (最后在线 " +
                       IsoUtc(history->previousSeen) + ")"});
  }
  // No limit is applied here: the gone list arrives already cut, with goneLeftOut holding the
  // number dropped.
  for (const inventory::Device& device : changes.gone)
    out += Line({"已离线", device.address, probe::FormatMac(device.mac), Cell(device.name),
                 "最后在线 " + IsoUtc(device.lastSeen)});
  if (leftOut > 0) out += texts::ChangesLeftOutText(leftOut) + "\n";
  if (changes.goneLeftOut > 0) out += texts::GoneLeftOutText(changes.goneLeftOut) + "\n";
  return out + ChangeCountsText(changes) + "\n";
}

std::string DevicesText(const std::vector<inventory::Device>& devices) {
  std::string out;
  for (const inventory::Device& d : devices)
    out +=
        Line({probe::FormatMac(d.mac), Cell(d.address), Cell(d.label, ""), Cell(d.name),
              Cell(d.vendor, ""), SeenAt(d, d.firstSeen), SeenAt(d, d.lastSeen), Cell(d.note, "")});
  return out + "共 " + std::to_string(devices.size()) + " 台设备\n";
}

namespace {

// The device list's fields for scripts: the CSV columns and the JSON members.
constexpr Field<inventory::Device> kDeviceFields[] = {
    {"mac", [](const inventory::Device& d) -> FieldValue { return probe::FormatMac(d.mac); }},
    {"address", [](const inventory::Device& d) -> FieldValue { return d.address; }},
    {"name", [](const inventory::Device& d) -> FieldValue { return d.name; }},
    {"name_source",
     [](const inventory::Device& d) -> FieldValue {
       return TextOrNull{scan::NameSourceKey(d.nameSource)};
     }},
    {"vendor", [](const inventory::Device& d) -> FieldValue { return d.vendor; }},
    {"first_seen",
     [](const inventory::Device& d) -> FieldValue {
       // Same test as SeenAt, but scripts get an empty text instead of kNoneText.
       return TextOrNull{d.address.empty() ? "" : IsoUtc(d.firstSeen)};
     }},
    {"last_seen",
     [](const inventory::Device& d) -> FieldValue {
       return TextOrNull{d.address.empty() ? "" : IsoUtc(d.lastSeen)};
     }},
    {"label", [](const inventory::Device& d) -> FieldValue { return d.label; }},
    {"note", [](const inventory::Device& d) -> FieldValue { return d.note; }},
};

}  // namespace

std::string DevicesCsv(const std::vector<inventory::Device>& devices) {
  std::string out = CsvHeaderOf<inventory::Device>(kDeviceFields);
  for (const inventory::Device& d : devices) out += CsvLineOf<inventory::Device>(kDeviceFields, d);
  return out;
}

std::vector<std::vector<std::string>> DevicesGrid(const std::vector<inventory::Device>& devices) {
  return GridOf<inventory::Device>(kDeviceFields, devices);
}

std::string DevicesJson(const std::vector<inventory::Device>& devices) {
  // ordered_json keeps the order of insertion, where plain json would sort the members by name.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const inventory::Device& d : devices)
    list.push_back(JsonObjectOf<inventory::Device>(kDeviceFields, d));
  // nlohmann reads a braced list of pairs that start with a string as an object, hence the double
  // braces.
  const nlohmann::ordered_json document = {{"devices", std::move(list)}};
  return TerminalSafeJson(document.dump()) + "\n";
}

}  // namespace zarvent::cli
