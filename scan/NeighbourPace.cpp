#include "NeighbourPace.h"

#include <arpa/inet.h>
#include <net/route.h>

#include <algorithm>

#include "NeighbourLimit.h"

namespace zarvent::scan {
namespace {

// A request to an address whose neighbour is not known yet makes a kernel
// resolve it: ours for an address on the link, the router's for one behind
// it. The unresolved entry stays until ARP gives up, about 3 s with Linux's
// defaults however long we wait, and a full table drops requests to live
// hosts as well. Unpaced, a /20 lost half its answering hosts that way, on the
// link and behind a router (bench/routed.sh). So at most half a table of new
// addresses go out per window a little longer than ARP takes to give up:
// half of our own limit on the link, half of Linux's default for a router,
// whose limit we cannot see and whose table also holds its own clients. A
// /24 still goes out at once; a /20 takes about 25 s.
constexpr int kNeighbourWindowMs = 3500;

}  // namespace

NeighbourPace PaceForNeighbourTables(const std::vector<uint32_t>& targets,
                                     const std::vector<probe::Route>& routes,
                                     int ownNeighbourLimit) {
  bool onLink = false, routed = false;
  for (uint32_t target : targets) {
    const uint32_t ip = ntohl(target);
    if ((ip >> 24) == 127) continue;  // loopback asks no neighbour
    if (probe::IsOnLink(ip, routes)) {
      onLink = true;
    } else if (auto route = probe::RouteFor(ip, routes); route && (route->flags & RTF_GATEWAY)) {
      routed = true;
    }
    if (onLink && routed) break;
  }
  int budget = routed ? probe::kDefaultNeighbourLimit / 2 : 0;
  if (onLink) {
    const int ours = probe::OnLinkProbesInFlight(ownNeighbourLimit);
    budget = routed ? std::min(budget, ours) : ours;
  }
  return {budget, budget > 0 ? kNeighbourWindowMs : 0};
}

}  // namespace zarvent::scan
