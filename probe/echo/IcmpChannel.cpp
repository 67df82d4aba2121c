#include "IcmpChannel.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zarvent::probe {
namespace {

int OpenDatagram() {
  return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int OpenRaw() {
  int fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return fd;
  // Only echo replies and the errors that can quote a request reach us.
  icmp_filter filter{};
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                  (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
  setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  return fd;
}

}  // namespace

IcmpChannel::OpenResult IcmpChannel::Open() {
  const char* force = secure_getenv("ZARVENT_ICMP_SOCKET");
  auto allowed = [force](const char* kind) { return !force || std::strcmp(force, kind) == 0; };
  SystemError last{step::kIcmpSocket, EACCES};
  for (Kind kind : {Kind::Datagram, Kind::Raw}) {
    if (!allowed(kind == Kind::Datagram ? "datagram" : "raw")) continue;
    OpenResult opened = Open(kind);
    if (std::holds_alternative<std::unique_ptr<IcmpChannel>>(opened)) return opened;
    // A shortage says more than the refusal of the next kind would: the
    // datagram socket was allowed and only descriptors or memory lacked.
    if (!last.IsShortage()) last = std::get<SystemError>(opened);
  }
  return last;
}

IcmpChannel::OpenResult IcmpChannel::Open(Kind kind) {
  if (kind == Kind::Datagram) {
    int fd = OpenDatagram();
    if (fd < 0) return LastSystemError(step::kIcmpDatagramSocket);
    return Prepare(fd, kind);
  }
  int fd = OpenRaw();
  if (fd < 0) return LastSystemError(step::kIcmpRawSocket);
  return Prepare(fd, kind);
}

IcmpChannel::OpenResult IcmpChannel::Prepare(int fd, Kind kind) {
  auto channel = std::unique_ptr<IcmpChannel>(new IcmpChannel(fd, kind));
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);  // without it: arrival on reading
  // Without the error queue a datagram socket would report ICMP errors as
  // failed calls, and unreachable hosts would look like local failures.
  if (kind == Kind::Datagram && setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0)
    return LastSystemError(step::kIcmpErrorQueue);
  // A raw socket reads the reply's TTL from its IP header; a datagram socket
  // gets it beside the data. A hint only: without it the TTL stays unknown.
  if (kind == Kind::Datagram) setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  int buf = 1 << 20;  // a /24 answering at once must not overflow the queue
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  // Each request to an address that does not exist waits in the kernel, on
  // this socket's account, until ARP gives up. Room for several /24 sweeps in
  // a row; the limit of the system applies when the larger size is not allowed.
  int sndbuf = 4 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &sndbuf, sizeof sndbuf) != 0)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  return channel;
}

IcmpChannel::~IcmpChannel() { close(fd_); }

}  // namespace zarvent::probe
