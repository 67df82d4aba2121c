/*
 * Runs an rtnetlink dump and feeds each datagram from the kernel to the caller's reader, which
 * reports whether the dump is done, failed, malformed or interrupted. RunDump owns the socket and
 * repeats DumpOnce while the table changed underneath, calling begin before each try. A system
 * error ends everything at once; an interruption only leads to another try.
 */
#include "NetlinkDump.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <variant>
#include <vector>

#include "OwnedFd.h"

namespace zarvent::probe {
namespace {

constexpr int kDumpTries = 3;
// Bound against a kernel that never ends its dump: far above any real table.
constexpr int kMaxDatagrams = 1 << 16;
constexpr std::size_t kBufferSize = 64 * 1024;

struct Try {
  bool interrupted = false;
};

std::variant<Try, SystemError> DumpOnce(
    int fd, uint32_t seq, const DumpRequest& request,
    const std::function<DumpStatus(std::span<const uint8_t>, uint32_t)>& read) {
  std::vector<uint8_t> message(NLMSG_LENGTH(request.familyHeader.size()));
  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(message.size());
  header.nlmsg_type = request.type;
  header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  header.nlmsg_seq = seq;
  std::memcpy(message.data(), &header, sizeof header);
  std::memcpy(message.data() + NLMSG_HDRLEN, request.familyHeader.data(),
              request.familyHeader.size());
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof kernel) < 0)
    return LastSystemError(request.name + " sendto");
  Try result;
  std::vector<uint8_t> buffer(kBufferSize);
  for (int n = 0; n < kMaxDatagrams; ++n) {
    sockaddr_nl from{};
    socklen_t fromLen = sizeof from;
    ssize_t got =
        recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got < 0) {
      // A signal is no failure, but it uses up one turn of the bounded loop.
      if (errno == EINTR) continue;
      return LastSystemError(request.name + " recvfrom");
    }
    if (from.nl_pid != 0) continue;  // only the kernel speaks for the table
    auto status = read({buffer.data(), static_cast<std::size_t>(got)}, seq);
    if (status.malformed) return SystemError{request.name + ": malformed reply", EPROTO};
    if (status.error != 0) return SystemError{request.name, status.error};
    // Once set, the mark stays for the whole try. Reading still goes on to the end of the dump, so
    // the next request does not start in the middle of this reply.
    result.interrupted = result.interrupted || status.interrupted;
    if (status.done) return result;
  }
  return SystemError{request.name + ": the dump did not end", EOVERFLOW};
}

}  // namespace

std::optional<SystemError> RunDump(
    const DumpRequest& request, const std::function<void()>& begin,
    const std::function<DumpStatus(std::span<const uint8_t>, uint32_t)>& read) {
  OwnedFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd.valid()) return LastSystemError("netlink socket");
  // The two seconds bound each single recvfrom, not the dump as a whole.
  timeval wait{2, 0};
  if (setsockopt(fd.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
    return LastSystemError("netlink SO_RCVTIMEO");
  // Keeping 31 bits leaves room to add the attempt number without wrapping. Each try gets its own
  // number, by which the reader can tell its replies from those of an earlier request.
  auto seq = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() &
                                   0x7fffffff);
  for (int attempt = 0; attempt < kDumpTries; ++attempt) {
    begin();
    auto done = DumpOnce(fd.fd(), seq + static_cast<uint32_t>(attempt), request, read);
    if (auto* e = std::get_if<SystemError>(&done)) return *e;
    // After the third interrupted try the loop simply ends and success is returned, with what that
    // last try read.
    if (!std::get<Try>(done).interrupted) break;
  }
  return std::nullopt;
}

}  // namespace zarvent::probe
