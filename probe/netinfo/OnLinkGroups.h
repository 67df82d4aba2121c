#pragma once
// Which targets can be asked for by ARP, and from which end: the interface
// the route lookup picks, our address on it and its MAC.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "InterfaceTable.h"
#include "LinkEndpoint.h"
#include "RouteTable.h"

namespace zarvent::probe {

struct OnLinkGroup {
  LinkEndpoint endpoint;
  std::vector<std::size_t> targets;  // indices into the list given, ascending
};

// Groups the targets (host byte order) reached directly on an Ethernet link
// by that link, one group per interface in the order first met. Left out:
// targets through a router or without a route, on links that are down,
// loopback, without ARP or without a 6-byte MAC, on links where we hold no
// IPv4 address, and our own addresses. The sender address is ours on the
// interface whose network holds the group's first target, else the
// interface's first (a host answers a request from any address of ours).
std::vector<OnLinkGroup> GroupOnLinkTargets(std::span<const uint32_t> targets,
                                            const std::vector<Route>& routes,
                                            const InterfaceTable& interfaces);

}  // namespace zarvent::probe
