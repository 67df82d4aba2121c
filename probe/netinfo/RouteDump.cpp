/*
 * Asks the kernel for its IPv4 routes and turns each answer into the same Route the text parser
 * yields. DumpRouteTable hands the request to DumpTable, which calls ParseRouteDatagram for each
 * datagram; that lets WalkDumpDatagram pick out the route messages and ReadRoute decode them. A
 * route that fails a check is dropped alone, and the walk goes on.
 */
#include "RouteDump.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/route.h>
#include <sys/socket.h>

#include <algorithm>

#include "NetlinkDump.h"
#include "PrefixMask.h"

namespace zarvent::probe {
namespace {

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
  // rtm_table has only eight bits. RTA_TABLE carries the full number and overrides it, so the
  // main-table test has to wait until the attributes are read.
  uint32_t table = rt.rtm_table;
  Route r;
  int device = 0;
  // The attribute callback cannot stop the walk, so ok remembers a bad address or hop until the
  // route is judged after it.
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
        // r.gateway stays 0 here, so the RTF_GATEWAY flag alone keeps OnLinkRoute from taking this
        // route as direct.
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
          // rtnh_len counts the hop header and its attributes: 16 means 8 bytes of header and 8
          // for one IPv4 gateway attribute. With both bounds checked, head cannot exceed rtnh_len
          // and the nested span stays inside data.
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
  r.mask = PrefixMask(rt.rtm_dst_len);
  // ChosenRoute compares the masked ip with destination as it stands, so a leftover host bit would
  // keep the route from ever matching. A default route has no RTA_DST and keeps destination 0.
  r.destination &= r.mask;
  r.flags = RTF_UP;
  if (gateway) r.flags |= RTF_GATEWAY;
  if (rt.rtm_dst_len == 32) r.flags |= RTF_HOST;
  if (rt.rtm_type == RTN_UNREACHABLE || rt.rtm_type == RTN_PROHIBIT) r.flags |= RTF_REJECT;
  std::string name = device > 0 && deviceName ? deviceName(device) : "";
  r.interface = name.empty() ? "*" : name;
  out.push_back(std::move(r));
}

}  // namespace

RouteDumpPart ParseRouteDatagram(std::span<const uint8_t> bytes, uint32_t seq,
                                 const DeviceNameFn& deviceName) {
  RouteDumpPart part;
  // The assignment writes only the DumpStatus base; the entries the callback has added to part
  // during the walk are left alone.
  static_cast<DumpStatus&>(part) = WalkDumpDatagram(
      bytes, seq, RTM_NEWROUTE,
      [&](std::span<const uint8_t> payload) { ReadRoute(payload, deviceName, part.entries); });
  return part;
}

std::variant<std::vector<Route>, SystemError> DumpRouteTable(const DeviceNameFn& deviceName) {
  rtmsg family{};
  family.rtm_family = AF_INET;
  // The request only points at family, which must outlive the dump; it does, as DumpTable finishes
  // before this function returns.
  const DumpRequest request{
      RTM_GETROUTE, {reinterpret_cast<const uint8_t*>(&family), sizeof family}, "RTM_GETROUTE"};
  return DumpTable<Route>(request, [&](std::span<const uint8_t> datagram, uint32_t seq) {
    return ParseRouteDatagram(datagram, seq, deviceName);
  });
}

}  // namespace zarvent::probe
