#pragma once
// The kernel's IPv4 neighbour table as rtnetlink dumps it (RTM_GETNEIGH):
// the pure reading of its messages, and what an entry proves about a host.
//
// The ages in NDA_CACHEINFO (ndm_confirmed, ndm_used, ndm_updated) are "now
// minus then" of the entry's jiffies, converted by jiffies_to_clock_t() in
// neigh_fill_info(): they count clock_t ticks of USER_HZ, which user space
// reads as sysconf(_SC_CLK_TCK) (100 on every common architecture), not the
// kernel's HZ. iproute2 divides them the same way. The conversion truncates,
// so an age is at most one tick (plus one jiffy) short of the truth.
#include <linux/neighbour.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "NetlinkMessages.h"

namespace zarvent::probe {

struct NeighbourEntry {
  int interfaceIndex = 0;
  uint32_t address = 0;  // network byte order
  // The link-layer address the kernel holds (6 bytes on Ethernet); empty
  // when it holds none, as for INCOMPLETE and FAILED entries.
  std::vector<uint8_t> linkAddress;
  uint16_t state = NUD_NONE;                  // NUD_* bits
  uint8_t flags = 0;                          // NTF_* bits
  bool hasTimes = false;                      // NDA_CACHEINFO was present
  std::chrono::milliseconds confirmedAge{0};  // since a reply proved the neighbour there
  std::chrono::milliseconds usedAge{0};
  std::chrono::milliseconds updatedAge{0};  // since the state or address last changed
};

// What one datagram of a dump reply held.
struct NeighbourDumpPart : DumpStatus {
  std::vector<NeighbourEntry> entries;  // IPv4 entries with a destination, in order
};

// Reads the netlink messages in bytes (one datagram) that answer the request
// with sequence number seq; messages of other requests are skipped. Ages are
// converted with ticksPerSecond (sysconf(_SC_CLK_TCK)). Never reads outside
// bytes, whatever they hold.
NeighbourDumpPart ParseNeighbourDatagram(std::span<const uint8_t> bytes, uint32_t seq,
                                         long ticksPerSecond);

// The kernel counts an age in jiffies and tells it in USER_HZ ticks (10 ms),
// rounded: a reply just after the scan began can read up to two ticks older
// than the scan. No evidence from before the scan is that recent.
inline constexpr std::chrono::milliseconds kNeighbourAgeSlack{20};

// True when the entry shows the neighbour answered within a scan that began
// sinceScanStart ago: the kernel holds a link-layer address, the entry is
// REACHABLE, STALE, DELAY or PROBE (not set by hand: PERMANENT, NOARP; not
// unresolved: INCOMPLETE, FAILED) and a reply confirmed it less than
// sinceScanStart ago, give or take kNeighbourAgeSlack. An entry left STALE
// from before the scan proves nothing about now.
bool IsPresenceEvidence(const NeighbourEntry& entry, std::chrono::milliseconds sinceScanStart);

}  // namespace zarvent::probe
