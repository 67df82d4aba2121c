/*
 * Turns one datagram of a neighbour dump into entries and judges whether an entry proves a host
 * present. The datagram walk hands each RTM_NEWNEIGH payload to ReadNeighbour, which checks the
 * fixed header, gathers the attributes and appends at most one entry. The judgement works on a
 * finished entry alone and needs no socket or clock.
 */
#include "NeighbourEntry.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>

#include "NetlinkMessages.h"

namespace zarvent::probe {
namespace {

constexpr std::size_t kMaxLinkAddress = 32;  // the kernel's MAX_ADDR_LEN

std::chrono::milliseconds TicksToAge(uint32_t ticks, long ticksPerSecond) {
  if (ticksPerSecond <= 0) ticksPerSecond = 100;
  // Widened before multiplying, since a 32-bit count times 1000 could overflow. At 100 ticks a
  // second, 250 ticks give 2500 ms.
  return std::chrono::milliseconds(static_cast<int64_t>(ticks) * 1000 / ticksPerSecond);
}

// One RTM_NEWNEIGH message's payload (after the netlink header).
void ReadNeighbour(std::span<const uint8_t> payload, long ticksPerSecond,
                   std::vector<NeighbourEntry>& out) {
  if (payload.size() < sizeof(ndmsg)) return;
  auto nd = ReadAt<ndmsg>(payload, 0);
  if (nd.ndm_family != AF_INET) return;
  NeighbourEntry e;
  e.interfaceIndex = nd.ndm_ifindex;
  e.state = nd.ndm_state;
  e.flags = nd.ndm_flags;
  bool hasAddress = false, ok = true;
  // The aligned header size can exceed a payload that ends right after the header, and subspan
  // past the end is undefined, so the offset is clamped.
  auto attributes =
      payload.subspan(std::min<std::size_t>(NLMSG_ALIGN(sizeof(ndmsg)), payload.size()));
  const bool fits = ForEachAttribute(attributes, [&](unsigned type, std::span<const uint8_t> data) {
    switch (type) {
      case NDA_DST:
        if (data.size() != sizeof(uint32_t)) {
          ok = false;
        } else {
          e.address = ReadAt<uint32_t>(data, 0);
          hasAddress = true;
        }
        break;
      case NDA_LLADDR:
        if (data.size() > kMaxLinkAddress)
          ok = false;
        else
          e.linkAddress.assign(data.begin(), data.end());
        break;
      case NDA_CACHEINFO:
        if (data.size() < sizeof(nda_cacheinfo)) {
          ok = false;
        } else {
          auto ci = ReadAt<nda_cacheinfo>(data, 0);
          e.hasTimes = true;
          e.confirmedAge = TicksToAge(ci.ndm_confirmed, ticksPerSecond);
          e.usedAge = TicksToAge(ci.ndm_used, ticksPerSecond);
          e.updatedAge = TicksToAge(ci.ndm_updated, ticksPerSecond);
        }
        break;
      default:
        break;
    }
  });
  // An entry with a malformed attribute is left out whole.
  if (fits && ok && hasAddress) out.push_back(std::move(e));
}

}  // namespace

NeighbourDumpPart ParseNeighbourDatagram(std::span<const uint8_t> bytes, uint32_t seq,
                                         long ticksPerSecond) {
  NeighbourDumpPart part;
  // Only the DumpStatus base is assigned; the entries were already appended to part by the
  // callback during the walk and must not be overwritten.
  static_cast<DumpStatus&>(part) =
      WalkDumpDatagram(bytes, seq, RTM_NEWNEIGH, [&](std::span<const uint8_t> payload) {
        ReadNeighbour(payload, ticksPerSecond, part.entries);
      });
  return part;
}

bool IsPresenceEvidence(const NeighbourEntry& entry, std::chrono::milliseconds sinceScanStart) {
  constexpr uint16_t kLearned = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE;
  constexpr uint16_t kNotLearned = NUD_PERMANENT | NUD_NOARP | NUD_INCOMPLETE | NUD_FAILED;
  if (!(entry.state & kLearned) || (entry.state & kNotLearned) || (entry.flags & NTF_PROXY))
    return false;
  // False for an empty address as well as for one of zeros only.
  bool anyByte = std::any_of(entry.linkAddress.begin(), entry.linkAddress.end(),
                             [](uint8_t b) { return b != 0; });
  // With a scan begun 500 ms ago, an age of 510 ms still counts and one of 520 ms does not.
  return anyByte && entry.hasTimes && entry.confirmedAge < sinceScanStart + kNeighbourAgeSlack;
}

}  // namespace zarvent::probe
