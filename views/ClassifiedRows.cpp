#include "ClassifiedRows.h"

#include "EntrySplit.h"
#include "ResultStore.h"

namespace zarvent::views {

bool ShowsConnectedClass(std::string_view classifyFilter) {
  return classifyFilter == kClassifyFilterConnected;
}

std::vector<ClassifiedRow> ClassifiedRows(std::string_view entries, std::string_view classText) {
  std::vector<ClassifiedRow> rows{scan::GridHeader()};
  int number = 0;
  for (HostEntry& host : SplitEntries(entries)) {
    rows.push_back({std::to_string(++number), std::move(host.address), std::string(classText),
                    std::move(host.name), std::move(host.mac)});
  }
  return rows;
}

int ClassifiedColumnWidth(int gridWidth, int columnCount) {
  return columnCount > 0 ? (gridWidth + 30) / columnCount : 0;
}

}  // namespace zarvent::views
