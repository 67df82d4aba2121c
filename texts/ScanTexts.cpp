/*
 * Turns scan records into table cells, export rows, tooltips and count lines. CellsOf makes the
 * five cells of one record, and ResultRows puts the header before them for a whole list.
 * CellToolTip chooses by column between the MAC, name and row tooltips, which share the helpers
 * for several MACs and for the device kind. Most helpers return an empty string for a fact that is
 * not known, and their callers use that to leave out a separator or a line, or to show "无".
 */
#include "ScanTexts.h"

#include "HostLookup.h"
#include "LocalMac.h"

namespace zarvent::scan {

namespace {

std::string OrNone(std::string text) { return text.empty() ? kNoneText : text; }

}  // namespace

const RecordCells& RecordCellsHeader() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const RecordCells header{"序号", "IP地址", "状态", "计算机名称", "Mac地址"};
  return header;
}

RecordCells CellsOf(const ResultRecord& record, int rowNumber) {
  // The order must match RecordCellsHeader and the kNameCell and kMacCell indexes, which
  // CellToolTip uses to tell the columns apart.
  return {std::to_string(rowNumber), record.address, StateText(record), OrNone(record.name),
          OrNone(MacText(record))};
}

// The pointers are dereferenced without a test, so none may be null; the records are only read.
std::vector<std::vector<std::string>> ResultRows(const std::vector<const ResultRecord*>& records,
                                                 RowNumbers numbers) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(records.size() + 1);
  rows.emplace_back(RecordCellsHeader().begin(), RecordCellsHeader().end());
  for (const ResultRecord* record : records) {
    // The header is already in rows, so its size is 1 for the first record and 2 for the second,
    // which numbers the list from 1. OfTheScan keeps the record's own index instead.
    const int number =
        numbers == RowNumbers::OfTheScan ? record->index : static_cast<int>(rows.size());
    const RecordCells cells = CellsOf(*record, number);
    rows.emplace_back(cells.begin(), cells.end());
  }
  return rows;
}

std::string StateText(const ResultRecord& record) {
  return record.Answered() ? kStateConnected : kStateDisconnected;
}

std::string MacText(const ResultRecord& record) {
  const std::optional<MacAddress> mac = record.Mac();
  return mac ? probe::FormatMac(*mac) : std::string();
}

std::string VendorText(const MacAddress& mac, const std::string& vendor) {
  // The maker is dropped for a locally administered address even when one was found, since such an
  // address does not carry a manufacturer's assigned prefix.
  return probe::IsLocallyAdministered(mac) ? kLocalMacText : vendor;
}

namespace {

// For a record with several MACs: "IP地址冲突", or that one device answers
// from several interfaces; then one line per MAC: "00-1A-2B-3C-4D-5E  maker".
std::string SeveralMacsLines(const ResultRecord& record) {
  // Both callers come here only with more than one MAC, so a record that is not a conflict can be
  // headed as one device with several interfaces.
  std::string text = record.Conflict() ? kConflictText : kMultiHomedText;
  for (const SeenMac& seen : record.macs) {
    text += "\n" + probe::FormatMac(seen.mac);
    const std::string vendor = VendorText(seen.mac, seen.vendor);
    if (!vendor.empty()) text += "  " + vendor;
  }
  return text;
}

}  // namespace

std::string DeviceKindText(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Printer:
      return "打印机";
    case DeviceKind::Media:
      return "电视/媒体";
    case DeviceKind::Phone:
      return "手机/平板";
    case DeviceKind::Computer:
      return "电脑";
    case DeviceKind::Server:
      return "服务器/存储";
    case DeviceKind::Network:
      return "网络设备";
    case DeviceKind::SmartHome:
      return "智能家居";
    case DeviceKind::Unknown:
      break;
  }
  return {};
}

namespace {

std::string NetbiosRoleText(const std::string& role) {
  if (role == "workstation") return "工作站";
  if (role == "file-server") return "文件服务器";
  if (role == "domain-controller") return "域控制器";
  // A role without a translation is shown as it came rather than lost.
  return role;
}

// Services and roles are listed in full, while a maker or TTL is a single value, so only the first
// evidence entry is shown, after a test that there is one.
std::string EvidenceText(const KindVerdict& verdict) {
  std::string text;
  switch (verdict.basis) {
    case KindBasis::Services:
      for (const std::string& service : verdict.evidence)
        text += (text.empty() ? "" : ", ") + service;
      return text;
    case KindBasis::Netbios:
      for (const std::string& role : verdict.evidence)
        text += (text.empty() ? "" : "、") + NetbiosRoleText(role);
      return "NetBIOS：" + text;
    case KindBasis::Vendor:
      return "厂商：" + (verdict.evidence.empty() ? std::string() : verdict.evidence.front());
    case KindBasis::Ttl:
      return "TTL " + (verdict.evidence.empty() ? std::string() : verdict.evidence.front());
    case KindBasis::None:
      break;
  }
  return text;
}

}  // namespace

std::string DeviceKindLine(const KindVerdict& verdict) {
  const std::string kind = DeviceKindText(verdict.kind);
  // An unknown kind ends here, so its evidence is never shown without a kind to explain.
  if (kind.empty()) return {};
  const std::string evidence = EvidenceText(verdict);
  return "设备类型：" + kind + (evidence.empty() ? "" : "（" + evidence + "）");
}

std::string RowToolTip(const ResultRecord& record) {
  std::string text;
  if (record.presence == Presence::ArpOnly) text = kArpOnlyText;
  // Each part adds a line break only when something stands before it, so the tooltip never starts
  // with an empty line.
  if (record.macs.size() > 1) text += (text.empty() ? "" : "\n") + SeveralMacsLines(record);
  const std::string kind = DeviceKindLine(record.kind);
  if (!kind.empty()) text += (text.empty() ? "" : "\n") + kind;
  return text;
}

std::string NameSourceKey(NameSource source) {
  switch (source) {
    case NameSource::Resolver:
      return "resolver";
    case NameSource::Netbios:
      return "netbios";
    case NameSource::Mdns:
      return "mdns";
    case NameSource::None:
      break;
  }
  return {};
}

std::string NameSourceText(NameSource source) {
  switch (source) {
    case NameSource::Resolver:
      return "名称来源：DNS/hosts";
    case NameSource::Netbios:
      return "名称来源：NetBIOS";
    case NameSource::Mdns:
      return "名称来源：mDNS";
    case NameSource::None:
      break;
  }
  return {};
}

std::string MacToolTip(const ResultRecord& record) {
  // Several MACs take precedence over the single maker, so this tooltip and the row's list them in
  // the same words.
  if (record.macs.size() > 1) return SeveralMacsLines(record);
  const std::optional<MacAddress> mac = record.Mac();
  return mac ? VendorText(*mac, record.Vendor()) : std::string();
}

std::string CellToolTip(const ResultRecord& record, int cell, std::string_view wholeName) {
  if (cell == kMacCell) return MacToolTip(record);
  if (cell != kNameCell) return RowToolTip(record);
  const std::string source = NameSourceText(record.nameSource);
  // A name that fits its cell leaves only the source; a cut name comes first with the source on
  // the next line, or stands alone when the source is None.
  if (wholeName.empty()) return source;
  return source.empty() ? std::string(wholeName) : std::string(wholeName) + "\n" + source;
}

std::string FailCountText(int failCount) {
  return "  检测结果：" + std::to_string(failCount) + "个IP不能Ping通";
}

std::string ScannedCountText(int rows, int successCount) {
  return " 共" + std::to_string(rows) + "行,其中" + std::to_string(successCount) + "个IP能Ping通";
}

}  // namespace zarvent::scan
