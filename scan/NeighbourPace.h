#pragma once
// How fast a scan may reach new addresses without overflowing a kernel's
// neighbour table: ours for addresses on the link, the router's for those
// behind it.
#include <cstdint>
#include <vector>

#include "EchoProber.h"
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

// settings with the first requests paced for this machine's routes and
// neighbour limit as they are now; targets in network byte order.
probe::EchoSettings PacedEchoSettings(const std::vector<uint32_t>& targets,
                                      probe::EchoSettings settings);

}  // namespace zarvent::scan
