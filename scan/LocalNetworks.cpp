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

std::string TooLargeMessage(const LocalNetwork& network) {
  // Interface names may hold control bytes; none reaches the terminal.
  std::string name = network.interface;
  std::replace_if(
      name.begin(), name.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return "接口 " + name + " 的网络 " + CidrText(network) + " 大于 /" +
         std::to_string(kMinLocalPrefixLength) + "，未扫描；请直接输入要扫描的范围";
}

}  // namespace zarvent::scan
