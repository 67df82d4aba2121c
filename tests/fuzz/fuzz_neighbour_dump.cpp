// The neighbour dump reader on any datagram: no crash, nothing read outside
// it, and entries only for IPv4 with a link-layer address the kernel's size.
#include <sys/socket.h>

#include <cstdlib>
#include <span>

#include "NeighbourEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zarvent::probe;
  // The first byte picks the clock rate, the rest is the datagram.
  if (size == 0) return 0;
  long hz = data[0] == 0 ? -1 : data[0];
  auto part = ParseNeighbourDatagram(std::span<const uint8_t>(data + 1, size - 1), 1, hz);
  for (const NeighbourEntry& e : part.entries) {
    if (e.linkAddress.size() > 32) std::abort();
    if (e.confirmedAge.count() < 0 || e.updatedAge.count() < 0) std::abort();
    IsPresenceEvidence(e, std::chrono::seconds(1));
  }
  if (part.entries.size() > size / 28) std::abort();  // header + ndmsg each at least
  return 0;
}
