#include "NetlinkMessages.h"

#include <linux/netlink.h>

#include <cerrno>

namespace zarvent::probe {
namespace {

// The errno of the kernel's negative error code; EPROTO for a code no
// kernel sends (positive, or beyond the errno range, INT_MIN included).
int ErrnoOf(int code) { return code < 0 && code > -4096 ? -code : EPROTO; }

}  // namespace

DumpStatus WalkDumpDatagram(std::span<const uint8_t> bytes, uint32_t seq, uint16_t wanted,
                            const std::function<void(std::span<const uint8_t>)>& each) {
  DumpStatus status;
  std::size_t offset = 0;
  while (bytes.size() - offset >= sizeof(nlmsghdr)) {
    auto h = ReadAt<nlmsghdr>(bytes, offset);
    if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > bytes.size() - offset) {
      status.malformed = true;
      return status;
    }
    auto payload = bytes.subspan(offset + NLMSG_HDRLEN, h.nlmsg_len - NLMSG_HDRLEN);
    offset += std::min<std::size_t>(NLMSG_ALIGN(h.nlmsg_len), bytes.size() - offset);
    if (h.nlmsg_seq != seq) continue;
    if (h.nlmsg_flags & NLM_F_DUMP_INTR) status.interrupted = true;
    if (h.nlmsg_type == NLMSG_DONE) {
      // A dump may end with a negative errno in place of the count.
      if (payload.size() >= sizeof(int) && ReadAt<int>(payload, 0) < 0)
        status.error = ErrnoOf(ReadAt<int>(payload, 0));
      status.done = true;
      return status;
    }
    if (h.nlmsg_type == NLMSG_ERROR) {
      if (payload.size() < sizeof(int)) {
        status.malformed = true;
        return status;
      }
      // 0 is an acknowledgement; anything else a negative errno.
      if (int err = ReadAt<int>(payload, 0); err != 0) status.error = ErrnoOf(err);
      status.done = true;
      return status;
    }
    if (h.nlmsg_type == wanted) each(payload);
  }
  return status;
}

}  // namespace zarvent::probe
