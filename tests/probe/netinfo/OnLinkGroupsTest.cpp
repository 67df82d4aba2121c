#include "OnLinkGroups.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/route.h>

using namespace zarvent::probe;

namespace {

uint32_t Ip(const char* text) { return ntohl(inet_addr(text)); }

Route OnLink(const char* device, const char* network, const char* mask) {
  return {device, Ip(network), 0, Ip(mask), RTF_UP, 0};
}

InterfaceLink Link(const char* device, int index, bool up = true, bool noArp = false,
                   bool ethernet = true) {
  InterfaceLink l{device, index, up, false, noArp, {}};
  if (ethernet) l.mac = MacAddress{0x02, 0, 0, 0, 0, static_cast<uint8_t>(index)};
  return l;
}

InterfaceAddress Addr(const char* device, const char* ip, int prefix) {
  return {device, device, true, false, Ip(ip), prefix};
}

}  // namespace

TEST(OnLinkGroupsTest, TargetsGroupedByTheirLinkWithOurEndOfIt) {
  const std::vector<Route> routes = {
      {"eth0", 0, Ip("192.168.1.1"), 0, RTF_UP | RTF_GATEWAY, 100},  // default
      OnLink("eth0", "192.168.1.0", "255.255.255.0"),
      OnLink("eth1", "10.5.0.0", "255.255.0.0"),
      OnLink("eth1", "10.6.0.0", "255.255.255.0"),  // a second network on eth1
      OnLink("wg0", "10.7.0.0", "255.255.255.0"),
      OnLink("eth2", "10.8.0.0", "255.255.255.0"),
      OnLink("tap0", "10.9.0.0", "255.255.255.0"),
      OnLink("eth3", "10.10.0.0", "255.255.255.0"),
  };
  InterfaceTable table;
  table.links = {Link("eth0", 2),
                 Link("eth1", 3),
                 Link("wg0", 4, true, true, false),
                 Link("eth2", 5, false),
                 Link("tap0", 6, true, true),
                 Link("eth3", 7)};
  table.addresses = {Addr("eth0", "192.168.1.23", 24), Addr("eth1", "10.6.0.1", 24),
                     Addr("eth1", "10.5.0.1", 16),     Addr("wg0", "10.7.0.1", 24),
                     Addr("eth2", "10.8.0.1", 24),     Addr("tap0", "10.9.0.1", 24)};
  const std::vector<uint32_t> targets = {
      Ip("192.168.1.5"),    // 0 eth0
      Ip("8.8.8.8"),        // 1 through the router
      Ip("10.5.3.4"),       // 2 eth1, from 10.5.0.1
      Ip("192.168.1.23"),   // 3 ourselves
      Ip("10.6.0.9"),       // 4 eth1 as well
      Ip("10.7.0.9"),       // 5 WireGuard: no ARP, no MAC
      Ip("10.8.0.9"),       // 6 link down
      Ip("10.9.0.9"),       // 7 a link without ARP
      Ip("10.10.0.9"),      // 8 a link where we hold no address
      Ip("192.168.1.6"),    // 9 eth0
      Ip("192.168.1.5"),    // 10 listed again: asked once
      Ip("192.168.1.0"),    // 11 the network's own address
      Ip("192.168.1.255"),  // 12 its broadcast address
      Ip("10.6.0.10"),      // 13 eth1, from 10.6.0.1
  };
  auto groups = GroupOnLinkTargets(targets, routes, table);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].endpoint.interface, "eth0");
  EXPECT_EQ(groups[0].endpoint.interfaceIndex, 2);
  EXPECT_EQ(groups[0].endpoint.mac, (MacAddress{0x02, 0, 0, 0, 0, 2}));
  EXPECT_EQ(groups[0].endpoint.address, inet_addr("192.168.1.23"));
  EXPECT_EQ(groups[0].targets, (std::vector<std::size_t>{0, 9}));
  EXPECT_EQ(groups[1].endpoint.interface, "eth1");
  // Not the interface's first address: the one whose network holds each
  // target.
  EXPECT_EQ(groups[1].endpoint.address, inet_addr("10.5.0.1"));
  EXPECT_EQ(groups[1].targets, (std::vector<std::size_t>{2, 4, 13}));
  EXPECT_EQ(groups[1].senders, (std::vector<uint32_t>{inet_addr("10.5.0.1"), inet_addr("10.6.0.1"),
                                                      inet_addr("10.6.0.1")}));
  EXPECT_TRUE(GroupOnLinkTargets(targets, {}, table).empty());
}

// With a default route straight onto the link, every address is on it: only
// those that can be a host are asked.
TEST(OnLinkGroupsTest, OnlyAddressesThatCanBeAHostAreAsked) {
  const std::vector<Route> routes = {{"eth0", 0, 0, 0, RTF_UP, 0},
                                     OnLink("eth0", "10.1.2.0", "255.255.255.252"),
                                     OnLink("eth0", "10.1.3.0", "255.255.255.254")};
  InterfaceTable table;
  table.links = {Link("eth0", 2)};
  table.addresses = {Addr("eth0", "10.1.2.1", 30), Addr("eth0", "10.1.3.0", 31)};
  const std::vector<uint32_t> targets = {
      Ip("224.0.0.1"),        // 0 multicast
      Ip("239.255.255.250"),  // 1 multicast
      Ip("255.255.255.255"),  // 2 limited broadcast
      Ip("0.0.0.0"),          // 3 nobody
      Ip("10.1.2.0"),         // 4 the /30's network
      Ip("10.1.2.3"),         // 5 its broadcast
      Ip("10.1.2.2"),         // 6 a host of the /30
      Ip("10.1.3.1"),         // 7 a /31 has no network or broadcast address
      Ip("8.8.8.8"),          // 8 a host on the on-link default route
  };
  auto groups = GroupOnLinkTargets(targets, routes, table);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].targets, (std::vector<std::size_t>{6, 7, 8}));
  EXPECT_EQ(groups[0].senders, (std::vector<uint32_t>{inet_addr("10.1.2.1"), inet_addr("10.1.3.0"),
                                                      inet_addr("10.1.2.1")}));
}
