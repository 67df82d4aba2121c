// The main routing table over rtnetlink must read as /proc/net/route does,
// route for route, so that the helper (which reads no file) and the programs
// choose the same link for a target.
#include "RouteDump.h"

#include <gtest/gtest.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>
#include <tuple>

#include "FreshNetns.h"

using namespace zarvent::probe;
using zarvent::fakes::RunInFreshNetns;
using zarvent::fakes::Shell;

namespace {

std::string Describe(const Route& r) {
  return r.interface + " " + std::to_string(r.destination) + "/" + std::to_string(r.mask) +
         " via " + std::to_string(r.gateway) + " flags " + std::to_string(r.flags) + " metric " +
         std::to_string(r.metric);
}

std::vector<std::string> Sorted(const std::vector<Route>& routes) {
  std::vector<std::string> rows;
  for (const Route& r : routes) rows.push_back(Describe(r));
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string DeviceName(int index) {
  char name[IF_NAMESIZE];
  return if_indextoname(static_cast<unsigned>(index), name) ? name : "";
}

TEST(RouteDumpTest, ReadsAsTheFileDoes) {
  auto report = RunInFreshNetns([] {
    std::string r;
    // Links, a default route, a host route, routes through a gateway with
    // metrics, reject and blackhole routes, two hops, a route in another
    // table and a link that is down.
    NETNS_EXPECT(
        Shell("ip link add d0 type veth peer name e0 && ip link add d1 type veth peer name e1 && "
              "ip link add d2 type veth peer name e2 && ip link set e0 up && ip link set e1 up && "
              "ip link set d0 up && ip link set d1 up && "
              "ip addr add 10.80.0.1/24 dev d0 && ip addr add 10.81.0.1/16 dev d1 && "
              "ip addr add 10.82.0.1/24 dev d2 && "
              "ip route add default via 10.80.0.254 && "
              "ip route add 10.90.0.7/32 dev d1 && "
              "ip route add 172.16.0.0/12 via 10.81.0.9 metric 50 && "
              "ip route add 172.16.0.0/12 via 10.80.0.9 metric 20 && "
              "ip route add unreachable 10.91.0.0/16 && ip route add prohibit 10.92.0.0/16 && "
              "ip route add blackhole 10.93.0.0/16 && "
              "ip route add 10.94.0.0/16 nexthop via 10.81.0.2 nexthop via 10.80.0.2 && "
              "ip route add 10.95.0.0/16 dev d0 table 100"),
        r);
    if (!r.empty()) return r;
    auto dumped = DumpRouteTable(DeviceName);
    if (auto* e = std::get_if<SystemError>(&dumped)) return e->Message();
    auto fromNetlink = Sorted(std::get<std::vector<Route>>(dumped));
    auto fromFile = Sorted(ReadRouteTable());
    NETNS_EXPECT(fromFile.size() >= 10, r);
    NETNS_EXPECT(fromNetlink == fromFile, r);
    if (fromNetlink != fromFile) {
      for (const auto& row : fromFile) r += "file: " + row + "; ";
      for (const auto& row : fromNetlink) r += "netlink: " + row + "; ";
    }
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

// Whatever a datagram holds, the reader stays inside it, and a message cut
// short is malformed, never a route.
TEST(RouteDumpTest, CutMessagesAreMalformed) {
  std::vector<uint8_t> bytes(64, 0);
  auto header = reinterpret_cast<nlmsghdr*>(bytes.data());
  header->nlmsg_len = 200;  // longer than the datagram
  header->nlmsg_type = RTM_NEWROUTE;
  header->nlmsg_seq = 7;
  auto part = ParseRouteDatagram(bytes, 7, DeviceName);
  EXPECT_TRUE(part.malformed);
  EXPECT_TRUE(part.entries.empty());
  header->nlmsg_len = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(rtmsg)) + RTA_LENGTH(4);
  auto* rt = reinterpret_cast<rtmsg*>(bytes.data() + NLMSG_HDRLEN);
  rt->rtm_family = AF_INET;
  rt->rtm_table = RT_TABLE_MAIN;
  rt->rtm_type = RTN_UNICAST;
  rt->rtm_dst_len = 24;
  auto* attr = reinterpret_cast<rtattr*>(bytes.data() + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(rtmsg)));
  attr->rta_type = RTA_DST;
  attr->rta_len = 200;  // past the message
  part = ParseRouteDatagram(bytes, 7, DeviceName);
  EXPECT_TRUE(part.entries.empty());
  attr->rta_len = RTA_LENGTH(4);
  part = ParseRouteDatagram(bytes, 7, DeviceName);
  ASSERT_EQ(part.entries.size(), 1u);
  EXPECT_EQ(part.entries[0].interface, "*");
  EXPECT_EQ(part.entries[0].mask, 0xffffff00u);
  part = ParseRouteDatagram(bytes, 8, DeviceName);  // another request's
  EXPECT_TRUE(part.entries.empty());
}

}  // namespace
