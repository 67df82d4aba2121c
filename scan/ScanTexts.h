#pragma once
// The count texts a scan reports: how many addresses did not answer, and how
// many rows there are with how many answering.
#include <string>

namespace zarvent::scan {

std::string FailCountText(int failCount);
std::string ScannedCountText(int rows, int successCount);

}  // namespace zarvent::scan
