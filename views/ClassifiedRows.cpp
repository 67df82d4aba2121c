/*
 * Turns records into rows of text under a header row, and works out the column width.
 */
#include "ClassifiedRows.h"

namespace zarvent::views {

std::vector<ClassifiedRow> ClassifiedRows(const std::vector<const scan::ResultRecord*>& records) {
  std::vector<ClassifiedRow> rows{scan::GridHeader()};
  int number = 0;
  // Numbers start at 1 and follow the given order; no pointer may be null.
  for (const scan::ResultRecord* record : records)
    rows.push_back(
        {std::to_string(++number), record->address, record->state, record->name, record->mac});
  return rows;
}

// No columns give 0 instead of a division by zero.
int ClassifiedColumnWidth(int gridWidth, int columnCount) {
  return columnCount > 0 ? (gridWidth + 30) / columnCount : 0;
}

}  // namespace zarvent::views
