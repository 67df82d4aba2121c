/*
 * Turns interface addresses into the networks to scan and checks which are taken, which are
 * refused as too large and which drop out. Hand-built addresses go through FindLocalNetworks; one
 * test then prints the chosen network as CIDR text and feeds it to ParseTargetList, so both steps
 * must agree on the final targets. The last test runs the same search on an interface table read
 * inside a network namespace.
 */
#include "LocalNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FreshNetns.h"
#include "TargetList.h"
#include "TargetTexts.h"

using namespace zarvent::scan;
using zarvent::probe::InterfaceAddress;
using zarvent::probe::InterfaceTable;
using zarvent::probe::ReadInterfaceTable;
using zarvent::probe::SystemError;

namespace {

// The interface name is the label up to its first colon, so "eth0:1" belongs to "eth0"; without a
// colon, find gives npos and substr keeps the whole label. The ip must parse, since the result is
// dereferenced unchecked.
InterfaceAddress Address(const char* label, const char* ip, int prefix, bool up = true,
                         bool loopback = false) {
  std::string l = label;
  return {l, l.substr(0, l.find(':')), up, loopback, *ParseDottedQuad(ip), prefix};
}

std::vector<std::string> Texts(const std::vector<LocalNetwork>& networks) {
  std::vector<std::string> texts;
  for (const auto& n : networks) texts.push_back(n.interface + " " + CidrText(n));
  return texts;
}

}  // namespace

TEST(LocalNetworksTest, NetworksOfInterfacesThatAreUpAndNotLoopback) {
  const std::vector<InterfaceAddress> addresses = {
      Address("lo", "127.0.0.1", 8, true, true),
      Address("eth0", "192.168.1.23", 24),
      Address("eth0:1", "192.168.1.99", 24),      // same network again
      Address("eth1", "10.4.7.9", 16),            // the largest taken
      Address("wlan0", "172.16.5.5", 24, false),  // down
      Address("tun0", "10.8.0.6", 31),
      Address("wg0", "10.99.0.2", 32),
      Address("vpn0", "10.200.0.7", 8),   // too large
      Address("eth2", "10.4.200.1", 15),  // too large by one bit
      Address("any", "1.2.3.4", 0),
  };
  auto found = FindLocalNetworks(addresses);
  EXPECT_EQ(Texts(found.networks),
            (std::vector<std::string>{"eth0 192.168.1.0/24", "eth1 10.4.0.0/16", "tun0 10.8.0.6/31",
                                      "wg0 10.99.0.2/32"}));
  EXPECT_EQ(Texts(found.tooLarge),
            (std::vector<std::string>{"vpn0 10.0.0.0/8", "eth2 10.4.0.0/15", "any 0.0.0.0/0"}));
  EXPECT_EQ(TooLargeMessage(found.tooLarge[0]),
            "接口 vpn0 的网络 10.0.0.0/8 大于 /16，未扫描；请直接输入要扫描的范围");
  EXPECT_TRUE(FindLocalNetworks({}).networks.empty());
}

TEST(LocalNetworksTest, TargetsLeaveOutNetworkAndBroadcastAsATypedBlockDoes) {
  struct Case {
    const char* ip;
    int prefix;
    std::size_t count;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {"192.168.1.23", 24, 254, "192.168.1.1", "192.168.1.254"},
      {"10.4.7.9", 16, 65534, "10.4.0.1", "10.4.255.254"},
      {"10.0.0.5", 30, 2, "10.0.0.5", "10.0.0.6"},
      {"10.8.0.6", 31, 2, "10.8.0.6", "10.8.0.7"},
      {"10.99.0.2", 32, 1, "10.99.0.2", "10.99.0.2"},
  };
  for (const Case& c : cases) {
    auto found = FindLocalNetworks({Address("eth0", c.ip, c.prefix)});
    ASSERT_EQ(found.networks.size(), 1u) << c.ip;
    auto parsed = ParseTargetList({CidrText(found.networks[0])});
    ASSERT_TRUE(std::holds_alternative<std::vector<uint32_t>>(parsed)) << c.ip;
    const auto& targets = std::get<std::vector<uint32_t>>(parsed);
    ASSERT_EQ(targets.size(), c.count) << c.ip;
    EXPECT_EQ(FormatDottedQuad(targets.front()), c.first) << c.ip;
    EXPECT_EQ(FormatDottedQuad(targets.back()), c.last) << c.ip;
  }
}

TEST(LocalNetworksTest, ControlBytesOfAnInterfaceNameNeverReachTheTerminal) {
  // ESC and DEL must each become one question mark. The second check below also fails if the name
  // were dropped or its printable part changed.
  LocalNetwork n{"ev\x1b[2Jil\x7f", *ParseDottedQuad("10.0.0.0"), 8};
  EXPECT_EQ(TooLargeMessage(n).find('\x1b'), std::string::npos);
  EXPECT_NE(TooLargeMessage(n).find("ev?[2Jil?"), std::string::npos);
}

TEST(LocalNetworksTest, FromTheInterfacesOfANamespace) {
  auto report = zarvent::fakes::RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(zarvent::fakes::Shell(
                     "ip link add zvlan0 type veth peer name zvpeer0 && ip link set zvlan0 up && "
                     "ip addr add 10.79.1.5/24 dev zvlan0 && "
                     "ip addr add 172.20.0.1/12 dev zvlan0 label zvlan0:big && "
                     "ip link add zvdown0 type veth peer name zvpeer1 && "
                     "ip addr add 10.80.0.1/24 dev zvdown0"),
                 r);
    auto read = ReadInterfaceTable();
    if (auto* e = std::get_if<SystemError>(&read)) return r + e->Message();
    auto found = FindLocalNetworks(std::get<InterfaceTable>(read).addresses);
    NETNS_EXPECT(Texts(found.networks) == std::vector<std::string>{"zvlan0 10.79.1.0/24"}, r);
    NETNS_EXPECT(Texts(found.tooLarge) == std::vector<std::string>{"zvlan0:big 172.16.0.0/12"}, r);
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  // The body reports through the string it returns, so an empty one means that every step passed.
  EXPECT_EQ(*report, "");
}
