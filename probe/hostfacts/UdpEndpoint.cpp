#include "UdpEndpoint.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zarvent::probe {
namespace {

constexpr int kStaleErrorRetries = 16;
constexpr int kMaxSkippedErrors = 64;

// What an ICMP error queued for an earlier datagram fails a call with.
bool IsIcmpErrno(int err) {
  return err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH || err == EPROTO ||
         err == EMSGSIZE || err == ETIMEDOUT || err == EHOSTDOWN || err == ENONET ||
         err == EACCES || err == ENOPROTOOPT || err == ECONNRESET || err == EOPNOTSUPP;
}

}  // namespace

std::unique_ptr<UdpEndpoint> UdpEndpoint::Open(SystemError& error) {
  OwnedFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = LastSystemError("socket");
    return nullptr;
  }
  // One host's replies, and room for a flood to this port to lose itself in
  // without pushing them out.
  int buf = 128 * 1024;
  setsockopt(fd.fd(), SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  // A host without the service says so at once (port unreachable): no
  // answer needs waiting for.
  int on = 1;
  setsockopt(fd.fd(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  if (bind(fd.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    error = LastSystemError("bind");
    return nullptr;
  }
  return std::unique_ptr<UdpEndpoint>(new UdpEndpoint(std::move(fd)));
}

bool UdpEndpoint::SendTo(uint32_t ip, uint16_t port, std::span<const uint8_t> bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  to.sin_port = htons(port);
  auto send = [&] {
    return sendto(fd_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                  reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  ssize_t sent = send();
  // An ICMP error that came for an earlier datagram fails the next call,
  // whatever it is for, and is gone from the socket then: send again.
  for (int retry = 0; sent < 0 && retry < kStaleErrorRetries && IsIcmpErrno(errno); ++retry)
    sent = send();
  return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<UdpEndpoint::Refusal> UdpEndpoint::ReceiveRefusal(std::span<uint8_t> buffer) {
  // Bounded: a flood of other errors must not keep the caller here.
  for (int skipped = 0; skipped < kMaxSkippedErrors; ++skipped) {
    sockaddr_in dest{};
    iovec iov{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[256];
    msghdr msg{};
    msg.msg_name = &dest;
    msg.msg_namelen = sizeof dest;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_.fd(), &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    if (msg.msg_namelen < sizeof dest || dest.sin_family != AF_INET) continue;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR ||
          c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in)))
        continue;
      sock_extended_err ee;
      std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
      sockaddr_in offender;
      std::memcpy(&offender, CMSG_DATA(c) + sizeof ee, sizeof offender);
      // Destination unreachable, port unreachable, from the host asked: a
      // router's word is about the way, not the host.
      if (ee.ee_origin != SO_EE_ORIGIN_ICMP || ee.ee_type != 3 || ee.ee_code != 3 ||
          offender.sin_family != AF_INET || offender.sin_addr.s_addr != dest.sin_addr.s_addr)
        continue;
      const std::size_t size = std::min(static_cast<std::size_t>(n), buffer.size());
      return Refusal{dest.sin_addr.s_addr, ntohs(dest.sin_port), buffer.first(size)};
    }
  }
  return std::nullopt;
}

std::optional<UdpEndpoint::Datagram> UdpEndpoint::Receive(std::span<uint8_t> buffer) {
  sockaddr_in from{};
  socklen_t length = sizeof from;
  // MSG_TRUNC: the result is the datagram's real size, so a cut one shows.
  ssize_t n = recvfrom(fd_.fd(), buffer.data(), buffer.size(), MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 0) return std::nullopt;
  Datagram d{from.sin_addr.s_addr, ntohs(from.sin_port), {}};
  if (length >= sizeof from && from.sin_family == AF_INET &&
      static_cast<std::size_t>(n) <= buffer.size())
    d.bytes = buffer.first(static_cast<std::size_t>(n));
  return d;
}

void UdpEndpoint::ClearError() {
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(fd_.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
}

}  // namespace zarvent::probe
