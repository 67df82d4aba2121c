/*
 * Every target runs through a chain of checks and drops out at the first it fails: already placed,
 * our own address, no direct route, not a host address, unusable link, no address of ours there.
 * Survivors join the group of their interface index. All comparisons are in host byte order; only
 * sender addresses are converted, as they are stored.
 */
#include "OnLinkGroups.h"

#include <arpa/inet.h>

#include <algorithm>
#include <unordered_set>

#include "PrefixMask.h"

namespace zarvent::probe {
namespace {

bool Holds(const InterfaceAddress& a, uint32_t ip) {
  const uint32_t mask = PrefixMask(a.prefixLength);
  return (a.address & mask) == (ip & mask);
}

// Whether ip (host byte order) can be a host on the route's network.
bool CanBeHost(uint32_t ip, const Route& route) {
  if (ip == 0 || ip == 0xffffffffu || (ip >> 28) == 0xe) return false;
  const uint32_t mask = route.mask;
  // /31 and /32 networks have no network or broadcast address.
  if (mask == 0xffffffffu || mask == 0xfffffffeu) return true;
  const uint32_t network = route.destination & mask;
  return ip != network && ip != (network | ~mask);
}

}  // namespace

std::vector<OnLinkGroup> GroupOnLinkTargets(std::span<const uint32_t> targets,
                                            const std::vector<Route>& routes,
                                            const InterfaceTable& interfaces) {
  std::vector<OnLinkGroup> groups;
  std::unordered_set<uint32_t> asked;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    const uint32_t ip = targets[t];
    if (asked.count(ip)) continue;
    bool ours = std::any_of(interfaces.addresses.begin(), interfaces.addresses.end(),
                            [&](const InterfaceAddress& a) { return a.address == ip; });
    if (ours) continue;
    const Route* route = OnLinkRoute(ip, routes);
    if (!route || !CanBeHost(ip, *route)) continue;
    const std::string& device = route->interface;
    auto link = std::find_if(interfaces.links.begin(), interfaces.links.end(),
                             [&](const InterfaceLink& l) { return l.device == device; });
    if (link == interfaces.links.end() || !link->up || link->loopback || link->noArp || !link->mac)
      continue;
    const InterfaceAddress* from = nullptr;
    for (const InterfaceAddress& a : interfaces.addresses) {
      if (a.device != device) continue;
      // The first address on the device is the fallback, since an on-link route may cover targets
      // outside our own prefixes there.
      if (!from) from = &a;
      if (Holds(a, ip)) {
        from = &a;
        break;
      }
    }
    if (!from) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const OnLinkGroup& g) {
      return g.endpoint.interfaceIndex == link->index;
    });
    if (group == groups.end()) {
      // push_back may move the vector's storage, so group is taken afresh afterwards.
      groups.push_back({{device, link->index, *link->mac, htonl(from->address)}, {}});
      group = groups.end() - 1;
    }
    // Both lists grow together: targets[i] and senders[i] describe the same target.
    group->targets.push_back(t);
    group->senders.push_back(htonl(from->address));
    asked.insert(ip);
  }
  return groups;
}

}  // namespace zarvent::probe
