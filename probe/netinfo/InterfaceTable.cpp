/*
 * Walks the list from getifaddrs() once and sorts its entries by address family: AF_INET entries
 * become addresses, AF_PACKET entries become links, and the rest are passed over. The two lists
 * are not joined here; the device name, cut from the label at its colon, is what they share.
 */
#include "InterfaceTable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace zarvent::probe {

std::optional<int> PrefixLength(uint32_t mask) {
  int ones = std::countl_one(mask);
  if (ones < 32 && (mask << ones) != 0) return std::nullopt;
  return ones;
}

std::variant<InterfaceTable, SystemError> ReadInterfaceTable() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return LastSystemError("getifaddrs");
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(raw, freeifaddrs);
  InterfaceTable table;
  for (ifaddrs* i = list.get(); i; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_name) continue;
    std::string label = i->ifa_name;
    std::string device = label.substr(0, label.find(':'));
    bool up = i->ifa_flags & IFF_UP;
    bool loopback = i->ifa_flags & IFF_LOOPBACK;
    if (i->ifa_addr->sa_family == AF_INET) {
      if (!i->ifa_netmask) continue;
      sockaddr_in addr, mask;
      std::memcpy(&addr, i->ifa_addr, sizeof addr);
      std::memcpy(&mask, i->ifa_netmask, sizeof mask);
      auto prefix = PrefixLength(ntohl(mask.sin_addr.s_addr));
      if (!prefix) continue;
      table.addresses.push_back(
          {label, device, up, loopback, ntohl(addr.sin_addr.s_addr), *prefix});
    } else if (i->ifa_addr->sa_family == AF_PACKET) {
      sockaddr_ll ll;
      std::memcpy(&ll, i->ifa_addr, sizeof ll);
      InterfaceLink link{device, ll.sll_ifindex, up, loopback, bool(i->ifa_flags & IFF_NOARP), {}};
      if (ll.sll_hatype == ARPHRD_ETHER && ll.sll_halen == 6) {
        MacAddress mac;
        std::copy_n(ll.sll_addr, 6, mac.begin());
        link.mac = mac;
      }
      table.links.push_back(std::move(link));
    }
  }
  return table;
}

}  // namespace zarvent::probe
