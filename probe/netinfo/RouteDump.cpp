#include "RouteDump.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/route.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "OwnedFd.h"

namespace zarvent::probe {
namespace {

constexpr int kDumpTries = 3;
// Bounds against a kernel that never ends its dump, far above any real table.
constexpr int kMaxDatagrams = 1 << 16;
constexpr std::size_t kMaxRoutes = 1 << 20;
constexpr std::size_t kBufferSize = 64 * 1024;

template <typename T>
T ReadAt(std::span<const uint8_t> bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

int ErrnoOf(int code) { return code < 0 && code > -4096 ? -code : EPROTO; }

// Calls each(type, data) for every attribute in bytes; false when one runs
// past their end.
template <typename Each>
bool ForEachAttribute(std::span<const uint8_t> bytes, Each each) {
  std::size_t offset = 0;
  while (offset < bytes.size() && bytes.size() - offset >= sizeof(rtattr)) {
    auto attr = ReadAt<rtattr>(bytes, offset);
    if (attr.rta_len < sizeof(rtattr) || attr.rta_len > bytes.size() - offset) return false;
    each(attr.rta_type & NLA_TYPE_MASK,
         bytes.subspan(offset + RTA_LENGTH(0), attr.rta_len - RTA_LENGTH(0)));
    offset += std::min<std::size_t>(RTA_ALIGN(attr.rta_len), bytes.size() - offset);
  }
  return true;
}

bool ReadAddress(std::span<const uint8_t> data, uint32_t& hostOrder) {
  if (data.size() != sizeof(uint32_t)) return false;
  hostOrder = ntohl(ReadAt<uint32_t>(data, 0));
  return true;
}

// One RTM_NEWROUTE message's payload (after the netlink header).
void ReadRoute(std::span<const uint8_t> payload, const DeviceNameFn& deviceName,
               std::vector<Route>& out) {
  if (payload.size() < sizeof(rtmsg)) return;
  auto rt = ReadAt<rtmsg>(payload, 0);
  if (rt.rtm_family != AF_INET || rt.rtm_dst_len > 32) return;
  if (rt.rtm_type == RTN_BROADCAST || rt.rtm_type == RTN_MULTICAST) return;
  uint32_t table = rt.rtm_table;
  Route r;
  int device = 0;
  bool gateway = false, ok = true;
  auto attributes =
      payload.subspan(std::min<std::size_t>(NLMSG_ALIGN(sizeof(rtmsg)), payload.size()));
  const bool fits = ForEachAttribute(attributes, [&](unsigned type, std::span<const uint8_t> data) {
    switch (type) {
      case RTA_TABLE:
        if (data.size() == sizeof(uint32_t)) table = ReadAt<uint32_t>(data, 0);
        break;
      case RTA_DST:
        ok = ok && ReadAddress(data, r.destination);
        break;
      case RTA_GATEWAY:
        ok = ok && ReadAddress(data, r.gateway);
        gateway = true;
        break;
      case RTA_VIA:  // a gateway of another family
        gateway = true;
        break;
      case RTA_OIF:
        if (data.size() == sizeof(int)) device = ReadAt<int>(data, 0);
        break;
      case RTA_PRIORITY:
        if (data.size() == sizeof(uint32_t)) r.metric = static_cast<int>(ReadAt<uint32_t>(data, 0));
        break;
      case RTA_MULTIPATH:
        // The first hop, as the file shows it.
        if (data.size() >= sizeof(rtnexthop)) {
          auto hop = ReadAt<rtnexthop>(data, 0);
          if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > data.size()) {
            ok = false;
            break;
          }
          device = hop.rtnh_ifindex;
          const std::size_t head =
              std::min<std::size_t>(RTNH_ALIGN(sizeof(rtnexthop)), hop.rtnh_len);
          auto nested = data.subspan(head, hop.rtnh_len - head);
          bool nestedFits = ForEachAttribute(nested, [&](unsigned t, std::span<const uint8_t> d) {
            if (t == RTA_GATEWAY) {
              ok = ok && ReadAddress(d, r.gateway);
              gateway = true;
            } else if (t == RTA_VIA) {
              gateway = true;
            }
          });
          if (!nestedFits) ok = false;
        }
        break;
      default:
        break;
    }
  });
  if (!fits || !ok || table != RT_TABLE_MAIN) return;
  r.mask = rt.rtm_dst_len == 0 ? 0 : ~uint32_t{0} << (32 - rt.rtm_dst_len);
  r.destination &= r.mask;
  r.flags = RTF_UP;
  if (gateway) r.flags |= RTF_GATEWAY;
  if (rt.rtm_dst_len == 32) r.flags |= RTF_HOST;
  if (rt.rtm_type == RTN_UNREACHABLE || rt.rtm_type == RTN_PROHIBIT) r.flags |= RTF_REJECT;
  std::string name = device > 0 && deviceName ? deviceName(device) : "";
  r.interface = name.empty() ? "*" : name;
  out.push_back(std::move(r));
}

struct Dump {
  std::vector<Route> routes;
  bool interrupted = false;
};

std::variant<Dump, SystemError> DumpOnce(int fd, uint32_t seq, const DeviceNameFn& deviceName) {
  struct {
    nlmsghdr header;
    rtmsg body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = seq;
  request.body.rtm_family = AF_INET;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) <
      0)
    return LastSystemError("RTM_GETROUTE sendto");
  Dump dump;
  std::vector<uint8_t> buffer(kBufferSize);
  for (int n = 0; n < kMaxDatagrams; ++n) {
    sockaddr_nl from{};
    socklen_t fromLen = sizeof from;
    ssize_t got =
        recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastSystemError("RTM_GETROUTE recvfrom");
    }
    if (from.nl_pid != 0) continue;  // only the kernel speaks for the table
    auto part = ParseRouteDatagram({buffer.data(), static_cast<std::size_t>(got)}, seq, deviceName);
    if (part.malformed) return SystemError{"RTM_GETROUTE: malformed reply", EPROTO};
    if (part.error != 0) return SystemError{"RTM_GETROUTE", part.error};
    dump.interrupted = dump.interrupted || part.interrupted;
    for (auto& r : part.routes) {
      if (dump.routes.size() >= kMaxRoutes) break;
      dump.routes.push_back(std::move(r));
    }
    if (part.done) return dump;
  }
  return SystemError{"RTM_GETROUTE: the dump did not end", EOVERFLOW};
}

}  // namespace

RouteDumpPart ParseRouteDatagram(std::span<const uint8_t> bytes, uint32_t seq,
                                 const DeviceNameFn& deviceName) {
  RouteDumpPart part;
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
        if (payload.size() >= sizeof(int) && ReadAt<int>(payload, 0) < 0)
          part.error = ErrnoOf(ReadAt<int>(payload, 0));
        part.done = true;
        return part;
      case NLMSG_ERROR:
        if (payload.size() < sizeof(int)) {
          part.malformed = true;
          return part;
        }
        if (int err = ReadAt<int>(payload, 0); err != 0) part.error = ErrnoOf(err);
        part.done = true;
        return part;
      case RTM_NEWROUTE:
        ReadRoute(payload, deviceName, part.routes);
        break;
      default:
        break;
    }
  }
  return part;
}

std::variant<std::vector<Route>, SystemError> DumpRouteTable(const DeviceNameFn& deviceName) {
  OwnedFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd.valid()) return LastSystemError("netlink socket");
  timeval wait{2, 0};
  if (setsockopt(fd.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
    return LastSystemError("netlink SO_RCVTIMEO");
  auto seq = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() &
                                   0x7fffffff);
  std::vector<Route> routes;
  for (int attempt = 0; attempt < kDumpTries; ++attempt) {
    auto dump = DumpOnce(fd.fd(), seq + static_cast<uint32_t>(attempt), deviceName);
    if (auto* e = std::get_if<SystemError>(&dump)) return *e;
    auto& d = std::get<Dump>(dump);
    routes = std::move(d.routes);
    if (!d.interrupted) break;
  }
  return routes;
}

}  // namespace zarvent::probe
