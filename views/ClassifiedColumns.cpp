/*
 * Shares a grid's width among its columns: 410 pixels and 5 columns give 88 each.
 */
#include "ClassifiedColumns.h"

namespace zarvent::views {

int ClassifiedColumnWidth(int gridWidth, int columnCount) {
  return columnCount > 0 ? (gridWidth + 30) / columnCount : 0;
}

}  // namespace zarvent::views
