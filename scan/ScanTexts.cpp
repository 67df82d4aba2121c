/*
 * Builds the Chinese count lines; their leading spaces are part of the returned text.
 */
#include "ScanTexts.h"

namespace zarvent::scan {

std::string FailCountText(int failCount) {
  return "  检测结果：" + std::to_string(failCount) + "个IP不能Ping通";
}

std::string ScannedCountText(int rows, int successCount) {
  return " 共" + std::to_string(rows) + "行,其中" + std::to_string(successCount) + "个IP能Ping通";
}

}  // namespace zarvent::scan
