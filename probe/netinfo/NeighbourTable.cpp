/*
 * Asks the kernel for its IPv4 neighbours by pairing an RTM_GETNEIGH request with
 * ParseNeighbourDatagram as the reader, and leaves sending, receiving and retrying to DumpTable.
 */
#include "NeighbourTable.h"

#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetlinkDump.h"

namespace zarvent::probe {
NeighbourRead ReadNeighbourTable() {
  ndmsg family{};
  family.ndm_family = AF_INET;
  const DumpRequest request{
      RTM_GETNEIGH, {reinterpret_cast<const uint8_t*>(&family), sizeof family}, "RTM_GETNEIGH"};
  const long ticks = sysconf(_SC_CLK_TCK);
  return DumpTable<NeighbourEntry>(request, [&](std::span<const uint8_t> datagram, uint32_t seq) {
    return ParseNeighbourDatagram(datagram, seq, ticks);
  });
}

}  // namespace zarvent::probe
