#pragma once
// How fast a scan may reach new addresses without overflowing a kernel's
// neighbour table: ours for addresses on the link, the router's for those
// behind it.
#include <cstdint>
#include <vector>

#include "RouteTable.h"

namespace zarvent::scan {

struct NeighbourPace {
  int firstRequestsPerWindow = 0;  // 0: no limit
  int windowMs = 0;
};

// targets in network byte order; ownNeighbourLimit: our gc_thresh3.
NeighbourPace PaceForNeighbourTables(const std::vector<uint32_t>& targets,
                                     const std::vector<probe::Route>& routes,
                                     int ownNeighbourLimit);

}  // namespace zarvent::scan
