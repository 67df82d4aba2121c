#pragma once
// One address to scan: the number that is probed and looked up, and the text
// that rows and files show.
#include <cstdint>
#include <string>
#include <vector>

#include "RangeValidation.h"

namespace zarvent::scan {

struct ScanTarget {
  uint32_t ip = 0;      // network byte order
  std::string address;  // for display and files only
};

// The targets of a checked range: the prefix as typed + "." + the host
// number for the texts, the validated base address + host for the numbers.
std::vector<ScanTarget> RangeTargets(const ScanRange& range);

}  // namespace zarvent::scan
