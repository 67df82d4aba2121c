/*
 * Reduces interface addresses to the distinct networks they lie in, sorted into those a scan can
 * take and those too large, and writes a network as CIDR text.
 */
#include "LocalNetworks.h"

#include <algorithm>

#include "PrefixMask.h"
#include "TargetList.h"

namespace zarvent::scan {

LocalNetworks FindLocalNetworks(const std::vector<probe::InterfaceAddress>& addresses) {
  LocalNetworks found;
  for (const probe::InterfaceAddress& a : addresses) {
    if (!a.up || a.loopback || a.prefixLength < 0 || a.prefixLength > 32) continue;
    const uint32_t mask = probe::PrefixMask(a.prefixLength);
    LocalNetwork n{a.label, a.address & mask, a.prefixLength};
    auto& list = a.prefixLength < kMinLocalPrefixLength ? found.tooLarge : found.networks;
    bool known = std::any_of(list.begin(), list.end(), [&](const LocalNetwork& m) {
      return m.network == n.network && m.prefixLength == n.prefixLength;
    });
    if (!known) list.push_back(std::move(n));
  }
  return found;
}

std::string CidrText(const LocalNetwork& network) {
  return FormatDottedQuad(network.network) + "/" + std::to_string(network.prefixLength);
}

}  // namespace zarvent::scan
