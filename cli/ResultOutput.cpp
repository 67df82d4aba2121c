#include "ResultOutput.h"

#include <vector>

#include "HostLookup.h"
#include "LocalMac.h"
#include "ResultFormat.h"
#include "ScanTexts.h"
#include "UtcTime.h"

namespace zarvent::cli {
namespace {

HostRow RowOf(const scan::ResultRecord& r, const inventory::DeviceHistory* history) {
  HostRow row{r.address,  r.Answered(), scan::StateText(r), r.name, scan::MacText(r),
              r.Vendor(), r.rttMs};
  row.present = r.Present();
  row.nameSource = scan::NameSourceKey(r.nameSource);
  const std::optional<scan::MacAddress> mac = r.Mac();
  row.macLocal = mac && probe::IsLocallyAdministered(*mac);
  for (const scan::SeenMac& seen : r.macs) row.macs.push_back(probe::FormatMac(seen.mac));
  row.conflict = r.Conflict();
  if (history) {
    row.firstSeen = IsoUtc(history->firstSeen);
    row.lastSeen = IsoUtc(history->lastSeen);
    row.isNew = history->isNew;
    row.previousAddress = history->previousAddress.value_or("");
  }
  row.kind = scan::DeviceKindKey(r.kind.kind);
  row.services = r.services;
  return row;
}

std::string TextRows(const std::vector<const scan::ResultRecord*>& records,
                     const scan::ResultStore& store, bool vendor) {
  std::string out;
  for (const scan::ResultRecord* r : records) {
    const scan::RecordCells cells = scan::CellsOf(*r);
    out += cells[0] + "\t" + cells[1] + "\t" + cells[2] + "\t" + cells[3] + "\t" + cells[4];
    // The maker and the kind of device: what the host is, side by side.
    if (vendor) out += "\t" + r->Vendor() + "\t" + scan::DeviceKindText(r->kind.kind);
    // One more column, on a conflict's row only, so that the others keep
    // their places: "IP地址冲突" and every MAC.
    if (r->Conflict()) {
      out += std::string("\t") + scan::kConflictText;
      for (const scan::SeenMac& seen : r->macs) out += " " + probe::FormatMac(seen.mac);
    }
    out += "\n";
  }
  out += scan::FailCountText(store.FailCount()) + "\n";
  out += scan::ScannedCountText(store.ScannedCount(), store.SuccessCount()) + "\n";
  return out;
}

}  // namespace

std::string FormatResults(const scan::ResultStore& store, const OutputChoice& choice) {
  std::vector<const scan::ResultRecord*> records;
  std::vector<const inventory::DeviceHistory*> histories;
  if (store.Records())
    for (std::size_t i = 0; i < store.Records()->size(); ++i) {
      const scan::ResultRecord& r = (*store.Records())[i];
      if ((!choice.aliveOnly || r.Answered()) && (!choice.presentOnly || r.Present())) {
        records.push_back(&r);
        const bool known = choice.changes && i < choice.changes->hosts.size() &&
                           choice.changes->hosts[i].has_value();
        histories.push_back(known ? &*choice.changes->hosts[i] : nullptr);
      }
    }
  if (choice.format == OutputFormat::Text) return TextRows(records, store, choice.vendor);

  std::vector<HostRow> rows;
  rows.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) rows.push_back(RowOf(*records[i], histories[i]));
  if (choice.format == OutputFormat::Csv) return ResultsCsv(rows);
  std::vector<GoneRow> gone;
  if (choice.changes)
    for (const inventory::Device& device : choice.changes->gone)
      gone.push_back({probe::FormatMac(device.mac), device.address, device.name, device.vendor,
                      IsoUtc(device.lastSeen)});
  return ResultsJson(rows, HostCounts{store.SuccessCount(), store.ScannedCount()}, gone);
}

}  // namespace zarvent::cli
