#pragma once
// Reads the IPv4 neighbour table of the current network namespace over
// rtnetlink; any user may, no capability is needed.
#include <variant>
#include <vector>

#include "NeighbourEntry.h"
#include "SystemError.h"

namespace zarvent::probe {

using NeighbourRead = std::variant<std::vector<NeighbourEntry>, SystemError>;

// Every IPv4 entry, ages converted with this machine's clock ticks. A dump
// the table's changes interrupted is taken again (three tries; then the last
// one's entries). Waits at most a couple of seconds for the kernel.
NeighbourRead ReadNeighbourTable();

}  // namespace zarvent::probe
