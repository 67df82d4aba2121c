#include "InventoryTexts.h"

#include <sqlite3.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "ChangeJudgement.h"
#include "FieldTable.h"
#include "HostLookup.h"
#include "ResultFormat.h"
#include "ScanTexts.h"
#include "UtcTime.h"

namespace zarvent::cli {
namespace {

std::string Reason(int systemError, int sqliteCode) {
  if (systemError != 0) return std::strerror(systemError);
  if (sqliteCode != 0) return sqlite3_errstr(sqliteCode);
  return {};
}

std::string WithReason(std::string text, const std::string& reason) {
  return reason.empty() ? text : text + ": " + reason;
}

// Names come from the network: no tab or line end may break a row.
std::string Cell(const std::string& text, const char* none = scan::kNoneText) {
  if (text.empty()) return none;
  std::string cell = ValidUtf8(text);
  for (char& c : cell)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return cell;
}

std::string Line(std::initializer_list<std::string> cells) {
  std::string line;
  for (const std::string& cell : cells) line += (line.empty() ? "" : "\t") + cell;
  return line + "\n";
}

}  // namespace

std::string InventoryErrorText(const inventory::InventoryError& error) {
  using Kind = inventory::InventoryError::Kind;
  const std::string reason = Reason(error.SystemErrno(), error.SqliteCode());
  std::string text;
  switch (error.GetKind()) {
    case Kind::Unreadable:
      text = WithReason("无法读取设备清单 " + error.Path(), reason);
      break;
    case Kind::Unwritable:
      text = WithReason("无法写入设备清单 " + error.Path() + " (只读或没有权限)", reason);
      break;
    case Kind::Full:
      text = "无法写入设备清单 " + error.Path() + ": 磁盘空间不足";
      break;
    case Kind::Corrupt:
      text = "设备清单 " + error.Path() + " 已损坏, 且无法移到一旁";
      break;
    case Kind::Locked:
      text = "设备清单 " + error.Path() + " 被另一个程序长时间占用";
      break;
    case Kind::TooNew:
      text = "设备清单 " + error.Path() + " 由更新版本的程序写入, 本程序不能使用";
      break;
    case Kind::Other:
      text = WithReason("设备清单 " + error.Path() + " 出错", reason);
      break;
  }
  return text;
}

std::string MovedAsideText(const std::string& path, const std::string& aside) {
  return "设备清单 " + path + " 无法使用, 已改名保存为 " + aside + ", 并新建了设备清单";
}

std::string WakeErrorText(const wake::WakeError& error) {
  using Kind = wake::WakeError::Kind;
  switch (error.GetKind()) {
    case Kind::BadMac:
      return "不是单个设备的Mac地址, 未发送唤醒包";
    case Kind::BadAddress:
      return "不是可用的IPv4主机地址: " + error.Address() + ", 未发送唤醒包";
    case Kind::NoNetwork:
      return "本机没有包含地址 " + error.Address() + " 的本地网络, 未发送唤醒包";
    case Kind::SendFailed:
      break;
  }
  return WithReason("唤醒包发送失败 (" + error.Address() + ")", Reason(error.SystemErrno(), 0));
}

std::string ChangeCountsText(const inventory::ScanChanges& changes) {
  return "新设备 " + std::to_string(changes.NewCount()) + " · 已移动 " +
         std::to_string(changes.MovedCount()) + " · 已离线 " + std::to_string(changes.GoneCount());
}

std::string ChangesText(const std::vector<scan::ResultRecord>& records,
                        const inventory::ScanChanges& changes) {
  std::string out;
  for (std::size_t i = 0; i < records.size() && i < changes.hosts.size(); ++i) {
    const auto& history = changes.hosts[i];
    if (!history || (!history->isNew && !history->previousAddress)) continue;
    const scan::ResultRecord& record = records[i];
    const auto macs = inventory::DeviceMacs(record);
    const std::string mac = probe::FormatMac(macs.front());
    if (history->isNew) out += Line({"新设备", record.address, mac, Cell(record.name)});
    if (history->previousAddress)
      out += Line({"已移动", record.address, mac, Cell(record.name),
                   "原地址 " + *history->previousAddress + " (最后在线 " +
                       IsoUtc(history->previousSeen) + ")"});
  }
  for (const inventory::Device& device : changes.gone)
    out += Line({"已离线", device.address, probe::FormatMac(device.mac), Cell(device.name),
                 "最后在线 " + IsoUtc(device.lastSeen)});
  return out + ChangeCountsText(changes) + "\n";
}

std::string DevicesText(const std::vector<inventory::Device>& devices) {
  std::string out;
  for (const inventory::Device& d : devices)
    out += Line({probe::FormatMac(d.mac), d.address, Cell(d.name), Cell(d.vendor, ""),
                 IsoUtc(d.firstSeen), IsoUtc(d.lastSeen)});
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
    {"first_seen", [](const inventory::Device& d) -> FieldValue { return IsoUtc(d.firstSeen); }},
    {"last_seen", [](const inventory::Device& d) -> FieldValue { return IsoUtc(d.lastSeen); }},
};

}  // namespace

std::string DevicesCsv(const std::vector<inventory::Device>& devices) {
  std::string out = CsvHeaderOf<inventory::Device>(kDeviceFields);
  for (const inventory::Device& d : devices) out += CsvLineOf<inventory::Device>(kDeviceFields, d);
  return out;
}

std::string DevicesJson(const std::vector<inventory::Device>& devices) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const inventory::Device& d : devices)
    list.push_back(JsonObjectOf<inventory::Device>(kDeviceFields, d));
  const nlohmann::ordered_json document = {{"devices", std::move(list)}};
  return TerminalSafeJson(document.dump()) + "\n";
}

}  // namespace zarvent::cli
