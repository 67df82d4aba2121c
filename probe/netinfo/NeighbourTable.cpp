#include "NeighbourTable.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "OwnedFd.h"

namespace zarvent::probe {
namespace {

constexpr int kDumpTries = 3;
// Bounds against a kernel that never ends its dump: far above any real table
// (gc_thresh3 defaults to 1024).
constexpr int kMaxDatagrams = 1 << 16;
constexpr std::size_t kMaxEntries = 1 << 20;
constexpr std::size_t kBufferSize = 64 * 1024;

struct Dump {
  std::vector<NeighbourEntry> entries;
  bool interrupted = false;
};

std::variant<Dump, SystemError> DumpOnce(int fd, uint32_t seq, long ticks) {
  struct {
    nlmsghdr header;
    ndmsg body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETNEIGH;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = seq;
  request.body.ndm_family = AF_INET;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) <
      0)
    return LastSystemError("RTM_GETNEIGH sendto");
  Dump dump;
  std::vector<uint8_t> buffer(kBufferSize);
  for (int n = 0; n < kMaxDatagrams; ++n) {
    sockaddr_nl from{};
    socklen_t fromLen = sizeof from;
    ssize_t got =
        recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastSystemError("RTM_GETNEIGH recvfrom");
    }
    if (from.nl_pid != 0) continue;  // only the kernel speaks for the table
    auto part = ParseNeighbourDatagram({buffer.data(), static_cast<std::size_t>(got)}, seq, ticks);
    if (part.malformed) return SystemError{"RTM_GETNEIGH: malformed reply", EPROTO};
    if (part.error != 0) return SystemError{"RTM_GETNEIGH", part.error};
    dump.interrupted = dump.interrupted || part.interrupted;
    for (auto& e : part.entries) {
      if (dump.entries.size() >= kMaxEntries) break;
      dump.entries.push_back(std::move(e));
    }
    if (part.done) return dump;
  }
  return SystemError{"RTM_GETNEIGH: the dump did not end", EOVERFLOW};
}

}  // namespace

NeighbourRead ReadNeighbourTable() {
  OwnedFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd.valid()) return LastSystemError("netlink socket");
  timeval wait{2, 0};
  if (setsockopt(fd.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
    return LastSystemError("netlink SO_RCVTIMEO");
  long ticks = sysconf(_SC_CLK_TCK);
  auto seq = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() &
                                   0x7fffffff);
  std::vector<NeighbourEntry> entries;
  for (int attempt = 0; attempt < kDumpTries; ++attempt) {
    auto dump = DumpOnce(fd.fd(), seq + static_cast<uint32_t>(attempt), ticks);
    if (auto* e = std::get_if<SystemError>(&dump)) return *e;
    auto& d = std::get<Dump>(dump);
    entries = std::move(d.entries);
    if (!d.interrupted) break;
  }
  return entries;
}

}  // namespace zarvent::probe
