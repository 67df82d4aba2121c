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
  LinkEndpoint endpoint;             // its address: the first target's sender
  std::vector<std::size_t> targets;  // indices into the list given, ascending
  // Per target (network byte order): our address on the interface whose
  // network holds it, else the interface's first.
  std::vector<uint32_t> senders;
};

// Groups the targets (host byte order) reached directly on an Ethernet link
// by that link, one group per interface in the order first met. Left out:
// targets through a router or without a route, on links that are down,
// loopback, without ARP or without a 6-byte MAC, on links where we hold no
// IPv4 address, our own addresses, and addresses that cannot be a host on
// the link: multicast, 0.0.0.0, 255.255.255.255, and the network and
// broadcast addresses of the route's network up to /30. An address listed
// twice is kept once, so it gets no more requests than any other. Each
// target's sender address is ours on the interface whose network holds it,
// so the host's reply goes back on that network.
std::vector<OnLinkGroup> GroupOnLinkTargets(std::span<const uint32_t> targets,
                                            const std::vector<Route>& routes,
                                            const InterfaceTable& interfaces);

}  // namespace zarvent::probe
