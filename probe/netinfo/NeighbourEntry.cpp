#include "NeighbourEntry.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zarvent::probe {
namespace {

constexpr std::size_t kMaxLinkAddress = 32;  // the kernel's MAX_ADDR_LEN

template <typename T>
T ReadAt(std::span<const uint8_t> bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The errno of the kernel's negative error code; EPROTO for a code no
// kernel sends (positive, or beyond the errno range, INT_MIN included).
int ErrnoOf(int code) { return code < 0 && code > -4096 ? -code : EPROTO; }

std::chrono::milliseconds TicksToAge(uint32_t ticks, long ticksPerSecond) {
  if (ticksPerSecond <= 0) ticksPerSecond = 100;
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
  bool hasAddress = false;
  std::size_t offset = NLMSG_ALIGN(sizeof(ndmsg));
  while (offset < payload.size() && payload.size() - offset >= sizeof(rtattr)) {
    auto attr = ReadAt<rtattr>(payload, offset);
    if (attr.rta_len < sizeof(rtattr) || attr.rta_len > payload.size() - offset) return;
    auto data = payload.subspan(offset + RTA_LENGTH(0), attr.rta_len - RTA_LENGTH(0));
    switch (attr.rta_type & NLA_TYPE_MASK) {
      case NDA_DST:
        if (data.size() != sizeof(uint32_t)) return;
        e.address = ReadAt<uint32_t>(data, 0);
        hasAddress = true;
        break;
      case NDA_LLADDR:
        if (data.size() > kMaxLinkAddress) return;
        e.linkAddress.assign(data.begin(), data.end());
        break;
      case NDA_CACHEINFO:
        if (data.size() < sizeof(nda_cacheinfo)) return;
        {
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
    offset += std::min<std::size_t>(RTA_ALIGN(attr.rta_len), payload.size() - offset);
  }
  if (hasAddress) out.push_back(std::move(e));
}

}  // namespace

NeighbourDumpPart ParseNeighbourDatagram(std::span<const uint8_t> bytes, uint32_t seq,
                                         long ticksPerSecond) {
  NeighbourDumpPart part;
  std::size_t offset = 0;
  while (bytes.size() - offset >= sizeof(nlmsghdr)) {
    auto h = ReadAt<nlmsghdr>(bytes, offset);
    if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > bytes.size() - offset) {
      part.malformed = true;
      return part;
    }
    auto payload = bytes.subspan(offset + NLMSG_HDRLEN, h.nlmsg_len - NLMSG_HDRLEN);
    offset += std::min<std::size_t>(NLMSG_ALIGN(h.nlmsg_len), bytes.size() - offset);
    if (h.nlmsg_seq != seq) continue;
    if (h.nlmsg_flags & NLM_F_DUMP_INTR) part.interrupted = true;
    switch (h.nlmsg_type) {
      case NLMSG_DONE:
        // A dump may end with a negative errno in place of the count.
        if (payload.size() >= sizeof(int) && ReadAt<int>(payload, 0) < 0)
          part.error = ErrnoOf(ReadAt<int>(payload, 0));
        part.done = true;
        return part;
      case NLMSG_ERROR:
        if (payload.size() < sizeof(int)) {
          part.malformed = true;
          return part;
        }
        // 0 is an acknowledgement; anything else a negative errno.
        if (int err = ReadAt<int>(payload, 0); err != 0) part.error = ErrnoOf(err);
        part.done = true;
        return part;
      case RTM_NEWNEIGH:
        ReadNeighbour(payload, ticksPerSecond, part.entries);
        break;
      default:
        break;
    }
  }
  return part;
}

bool IsPresenceEvidence(const NeighbourEntry& entry, std::chrono::milliseconds sinceScanStart) {
  constexpr uint16_t kLearned = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE;
  constexpr uint16_t kNotLearned = NUD_PERMANENT | NUD_NOARP | NUD_INCOMPLETE | NUD_FAILED;
  if (!(entry.state & kLearned) || (entry.state & kNotLearned) || (entry.flags & NTF_PROXY))
    return false;
  bool anyByte = std::any_of(entry.linkAddress.begin(), entry.linkAddress.end(),
                             [](uint8_t b) { return b != 0; });
  return anyByte && entry.hasTimes && entry.confirmedAge < sinceScanStart;
}

}  // namespace zarvent::probe
