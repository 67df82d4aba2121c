#include "NeighbourTable.h"

#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetlinkDump.h"

namespace zarvent::probe {
namespace {

// Bound against a kernel that never ends its dump: far above any real table
// (gc_thresh3 defaults to 1024).
constexpr std::size_t kMaxEntries = 1 << 20;

}  // namespace

NeighbourRead ReadNeighbourTable() {
  ndmsg family{};
  family.ndm_family = AF_INET;
  const DumpRequest request{
      RTM_GETNEIGH, {reinterpret_cast<const uint8_t*>(&family), sizeof family}, "RTM_GETNEIGH"};
  const long ticks = sysconf(_SC_CLK_TCK);
  std::vector<NeighbourEntry> entries;
  auto failed = RunDump(
      request, [&] { entries.clear(); },
      [&](std::span<const uint8_t> datagram, uint32_t seq) {
        auto part = ParseNeighbourDatagram(datagram, seq, ticks);
        for (auto& e : part.entries) {
          if (entries.size() >= kMaxEntries) break;
          entries.push_back(std::move(e));
        }
        return static_cast<DumpStatus>(part);
      });
  if (failed) return *failed;
  return entries;
}

}  // namespace zarvent::probe
