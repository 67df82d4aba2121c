/*
 * Renders a finished scan as the text, CSV or JSON that goes to standard output. FormatResults
 * filters the store's records once and pairs each kept one with its inventory history; text then
 * goes through the column table in TextRows, while CSV and JSON go through RowOf into HostRow. The
 * kept records and histories are pointers into the store and the caller's changes, so both have to
 * stay unchanged until the call returns.
 */
#include "ResultOutput.h"

#include <algorithm>
#include <vector>

#include "HostLookup.h"
#include "LocalMac.h"
#include "ResultFormat.h"
#include "ScanTexts.h"
#include "UtcTime.h"

namespace zarvent::cli {
namespace {

HostRow RowOf(const scan::ResultRecord& r, const inventory::DeviceHistory* history) {
  // The first seven members are filled by position, so this list has to follow HostRow's
  // declaration order; the rest are set by name below.
  HostRow row{r.address,  r.Answered(), scan::StateText(r), r.name, scan::MacText(r),
              r.Vendor(), r.rttMs};
  row.present = r.Present();
  row.nameSource = scan::NameSourceKey(r.nameSource);
  const std::optional<scan::MacAddress> mac = r.Mac();
  row.macLocal = mac && probe::IsLocallyAdministered(*mac);
  for (const scan::SeenMac& seen : r.macs) row.macs.push_back(probe::FormatMac(seen.mac));
  row.conflict = r.Conflict();
  // Without a history the inventory fields keep their defaults: empty texts and isNew false.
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

// Which rows a column of the text output is on.
enum class Shown { Always, WithVendor, OnConflict };

// One column: when it is shown and how its text is made. The lambdas capture nothing, so they
// convert to plain function pointers and the table can be constexpr.
struct TextColumn {
  Shown shown;
  std::string (*cell)(const scan::ResultRecord&, const scan::RecordCells& windowCells);
};

// The text output's columns, tab-separated: the window's row; with --vendor
// the maker and the kind of device, side by side: what the host is; on a
// conflict's row one more, last, so that the others keep their places:
// "IP地址冲突" and every MAC.
constexpr TextColumn kTextColumns[] = {
    {Shown::Always, [](const scan::ResultRecord&, const scan::RecordCells& c) { return c[0]; }},
    {Shown::Always, [](const scan::ResultRecord&, const scan::RecordCells& c) { return c[1]; }},
    {Shown::Always, [](const scan::ResultRecord&, const scan::RecordCells& c) { return c[2]; }},
    {Shown::Always, [](const scan::ResultRecord&, const scan::RecordCells& c) { return c[3]; }},
    {Shown::Always, [](const scan::ResultRecord&, const scan::RecordCells& c) { return c[4]; }},
    {Shown::WithVendor,
     [](const scan::ResultRecord& r, const scan::RecordCells&) { return r.Vendor(); }},
    {Shown::WithVendor,
     [](const scan::ResultRecord& r, const scan::RecordCells&) {
       return std::string(scan::DeviceKindText(r.kind.kind));
     }},
    {Shown::OnConflict,
     [](const scan::ResultRecord& r, const scan::RecordCells&) {
       // One cell, its parts separated by spaces rather than tabs, so the row gains a single
       // column however many MACs there are.
       std::string cell = scan::kConflictText;
       for (const scan::SeenMac& seen : r.macs) cell += " " + probe::FormatMac(seen.mac);
       return cell;
     }},
};

bool IsShown(Shown shown, const scan::ResultRecord& r, bool vendor) {
  switch (shown) {
    case Shown::Always:
      return true;
    case Shown::WithVendor:
      return vendor;
    case Shown::OnConflict:
      return r.Conflict();
  }
  return false;
}

// The count lines: of the whole scan, or of the rows printed when
// --alive or --present left some out.
std::string CountLines(const std::vector<const scan::ResultRecord*>& records,
                       const scan::ResultStore& store, bool filtered) {
  int rows = store.ScannedCount(), answered = store.SuccessCount(), failed = store.FailCount();
  if (filtered) {
    rows = static_cast<int>(records.size());
    answered = static_cast<int>(
        std::count_if(records.begin(), records.end(), [](const auto* r) { return r->Answered(); }));
    // With --present, a host that is there but did not answer counts as failed: 5 rows printed
    // with 3 answers give 2.
    failed = rows - answered;
  }
  return scan::FailCountText(failed) + "\n" + scan::ScannedCountText(rows, answered) + "\n";
}

std::string TextRows(const std::vector<const scan::ResultRecord*>& records,
                     const scan::ResultStore& store, bool vendor, bool filtered) {
  std::string out;
  for (const scan::ResultRecord* r : records) {
    const scan::RecordCells cells = scan::CellsOf(*r);
    bool first = true;
    for (const TextColumn& column : kTextColumns) {
      if (!IsShown(column.shown, *r, vendor)) continue;
      // The tab goes before each shown cell but the first, so a row has no trailing tab whichever
      // columns are skipped.
      if (!first) out += '\t';
      out += column.cell(*r, cells);
      first = false;
    }
    out += "\n";
  }
  return out + CountLines(records, store, filtered);
}

}  // namespace

std::string FormatResults(const scan::ResultStore& store, const OutputChoice& choice) {
  std::vector<const scan::ResultRecord*> records;
  std::vector<const inventory::DeviceHistory*> histories;
  // Without records both lists stay empty: text output is then the count lines alone.
  if (store.Records())
    for (std::size_t i = 0; i < store.Records()->size(); ++i) {
      const scan::ResultRecord& r = (*store.Records())[i];
      // The two filters add up: with both set, a record has to pass both.
      if ((!choice.aliveOnly || r.Answered()) && (!choice.presentOnly || r.Present())) {
        records.push_back(&r);
        // The inventory's hosts are indexed by position in the store, not among the kept rows, so
        // the lookup has to happen here. If record 1 is filtered out, records[1] is store record 2
        // and needs hosts[2].
        const bool known = choice.changes && i < choice.changes->hosts.size() &&
                           choice.changes->hosts[i].has_value();
        // A null entry keeps histories as long as records, which RowOf's calls below index
        // together.
        histories.push_back(known ? &*choice.changes->hosts[i] : nullptr);
      }
    }
  if (choice.format == OutputFormat::Text)
    return TextRows(records, store, choice.vendor, choice.aliveOnly || choice.presentOnly);

  std::vector<HostRow> rows;
  rows.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) rows.push_back(RowOf(*records[i], histories[i]));
  // CSV returns before the gone devices are gathered: they go to the JSON output only.
  if (choice.format == OutputFormat::Csv) return ResultsCsv(rows);
  std::vector<GoneRow> gone;
  if (choice.changes)
    for (const inventory::Device& device : choice.changes->gone)
      gone.push_back({probe::FormatMac(device.mac), device.address, device.name, device.vendor,
                      IsoUtc(device.lastSeen)});
  // These counts are the whole scan's even when a filter left rows out, unlike the text output's
  // count lines.
  return ResultsJson(rows, HostCounts{store.SuccessCount(), store.ScannedCount()}, gone,
                     choice.changes ? choice.changes->goneLeftOut : 0);
}

}  // namespace zarvent::cli
