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

std::unique_ptr<IcmpChannel> IcmpChannel::Open(int* err) {
  const char* force = std::getenv("ZARVENT_ICMP_SOCKET");
  bool tryDatagram = !force || std::strcmp(force, "raw") != 0;
  bool tryRaw = !force || std::strcmp(force, "datagram") != 0;
  int lastErr = 0;
  int fd = -1;
  Kind kind = Kind::Datagram;
  if (tryDatagram) {
    fd = OpenDatagram();
    if (fd < 0) lastErr = errno;
  }
  if (fd < 0 && tryRaw) {
    fd = OpenRaw();
    kind = Kind::Raw;
    if (fd < 0) lastErr = errno;
  }
  if (fd < 0) {
    if (err) *err = lastErr;
    return nullptr;
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  if (kind == Kind::Datagram) setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  int buf = 1 << 20;  // a /24 answering at once must not overflow the queue
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  // Each request to an address that does not exist waits in the kernel, on
  // this socket's account, until ARP gives up. Room for several /24 sweeps in
  // a row; the limit of the system applies when the larger size is not allowed.
  int sndbuf = 4 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &sndbuf, sizeof sndbuf) != 0)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  return std::unique_ptr<IcmpChannel>(new IcmpChannel(fd, kind));
}

IcmpChannel::~IcmpChannel() { close(fd_); }

std::string IcmpPrivilegeHint(const std::string& executable) {
  return "没有发送ICMP回显请求的权限。请以root运行 \"sysctl -w net.ipv4.ping_group_range='0 "
         "2147483647'\" "
         "允许普通用户使用ICMP，或运行 \"setcap cap_net_raw+ep " +
         executable + "\" 授予本程序该权限。";
}

}  // namespace zarvent::probe
