#pragma once
// What zarvent-scan prints once a scan is over: the window's rows and count
// texts (text), or CSV or JSON for scripts.
#include <string>

#include "CliOptions.h"
#include "ResultStore.h"
#include "ScanChanges.h"

namespace zarvent::cli {

struct OutputChoice {
  OutputFormat format = OutputFormat::Text;
  bool aliveOnly = false;    // answered hosts only
  bool vendor = false;       // text: two more columns, vendor and device kind (CSV and JSON
                             // always have them)
  bool presentOnly = false;  // answered hosts and those present without answering
  // The inventory's view of the store's records (CSV and JSON); none when
  // it was not used.
  const inventory::ScanChanges* changes = nullptr;
};

std::string FormatResults(const scan::ResultStore& store, const OutputChoice& choice);

}  // namespace zarvent::cli
