/*
 * Expands a checked range into one target per host number, in ascending order.
 */
#include "ScanTarget.h"

#include <arpa/inet.h>

namespace zarvent::scan {

std::vector<ScanTarget> RangeTargets(const ScanRange& range) {
  std::vector<ScanTarget> targets;
  // Both ends count: 1 to 3 gives three targets. The sum is made in host order, before htonl.
  for (int host = range.start; host <= range.end; ++host)
    targets.push_back({htonl(range.base + static_cast<uint32_t>(host)),
                       range.prefix + "." + std::to_string(host)});
  return targets;
}

}  // namespace zarvent::scan
