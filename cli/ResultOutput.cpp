#include "ResultOutput.h"

#include <vector>

#include "HostLookup.h"
#include "LocalMac.h"
#include "ResultFormat.h"
#include "ScanTexts.h"

namespace zarvent::cli {
namespace {

std::string NameSourceName(scan::NameSource source) {
  switch (source) {
    case scan::NameSource::Resolver:
      return "resolver";
    case scan::NameSource::Netbios:
      return "netbios";
    case scan::NameSource::Mdns:
      return "mdns";
    case scan::NameSource::None:
      break;
  }
  return {};
}

HostRow RowOf(const scan::ResultRecord& r) {
  HostRow row{r.address,  r.Answered(), scan::StateText(r), r.name, scan::MacText(r),
              r.Vendor(), r.rttMs};
  row.present = r.Present();
  row.nameSource = NameSourceName(r.nameSource);
  const std::optional<scan::MacAddress> mac = r.Mac();
  row.macLocal = mac && probe::IsLocallyAdministered(*mac);
  for (const scan::SeenMac& seen : r.macs) row.macs.push_back(probe::FormatMac(seen.mac));
  row.conflict = r.Conflict();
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
  if (store.Records())
    for (const scan::ResultRecord& r : *store.Records())
      if ((!choice.aliveOnly || r.Answered()) && (!choice.presentOnly || r.Present()))
        records.push_back(&r);
  if (choice.format == OutputFormat::Text) return TextRows(records, store, choice.vendor);

  std::vector<HostRow> rows;
  rows.reserve(records.size());
  for (const scan::ResultRecord* r : records) rows.push_back(RowOf(*r));
  if (choice.format == OutputFormat::Csv) return ResultsCsv(rows);
  return ResultsJson(rows, HostCounts{store.SuccessCount(), store.ScannedCount()});
}

}  // namespace zarvent::cli
