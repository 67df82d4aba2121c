#include "ResultOutput.h"

#include <vector>

#include "ResultFormat.h"
#include "ScanTexts.h"

namespace zarvent::cli {
namespace {

// Scripts get an empty field where the window shows "无".
std::string OrEmpty(const std::string& text) { return text == scan::kNoneText ? "" : text; }

std::string TextRows(const std::vector<const scan::ResultRecord*>& records,
                     const scan::ResultStore& store, bool vendor) {
  std::string out;
  for (const scan::ResultRecord* r : records) {
    out += r->index + "\t" + r->address + "\t" + r->state + "\t" + r->name + "\t" + r->mac;
    if (vendor) out += "\t" + r->vendor;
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
      if (!choice.aliveOnly || r.Answered()) records.push_back(&r);
  if (choice.format == OutputFormat::Text) return TextRows(records, store, choice.vendor);

  std::vector<HostRow> rows;
  rows.reserve(records.size());
  for (const scan::ResultRecord* r : records)
    rows.push_back({r->address, r->Answered(), r->state, OrEmpty(r->name), OrEmpty(r->mac),
                    r->vendor, r->rttMs});
  if (choice.format == OutputFormat::Csv) return ResultsCsv(rows);
  return ResultsJson(rows, HostCounts{store.SuccessCount(), store.ScannedCount()});
}

}  // namespace zarvent::cli
