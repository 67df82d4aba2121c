// Where a wake for a device of unknown network goes: every network of ours
// with a directed broadcast, or those of one interface, and what is refused
// before anything is sent.
#include "LocalNetworkWake.h"

#include <gtest/gtest.h>

#include "FreshNetns.h"

namespace zarvent::wake {
namespace {

// Packs the first octet highest, so Ip(10, 20, 30, 47) is 0x0A141E2F and prefix arithmetic works
// on plain integers. Each octet is cast to unsigned before its shift, so one of 128 or more never
// moves into the sign bit of an int. Nothing checks that an octet is within 0 to 255.
constexpr std::uint32_t Ip(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

using Refusal = BroadcastRefusal;

// A machine with two LANs, a second address in one of them, an alias in a
// network of its own, a VPN's /32 and split routes' /1, a /30, a down
// interface, loopback (with a LAN-like address on it), and a link without
// any IPv4 address.
probe::InterfaceTable Machine() {
  probe::InterfaceTable table;
  // Row order matters: the tests compare whole vectors, and the networks and refusals they expect
  // follow it. The first two strings differ only for the alias, whose label is eth0:1 while its
  // interface is eth0.
  table.addresses = {
      {"lo", "lo", true, true, Ip(127, 0, 0, 1), 8},
      {"lo", "lo", true, true, Ip(10, 255, 0, 1), 24},
      {"eth0", "eth0", true, false, Ip(192, 168, 1, 5), 24},
      {"eth0", "eth0", true, false, Ip(192, 168, 1, 6), 24},  // same network: one packet
      {"eth0:1", "eth0", true, false, Ip(10, 20, 30, 41), 29},
      {"eth1", "eth1", true, false, Ip(172, 16, 5, 4), 12},
      {"eth2", "eth2", false, false, Ip(10, 1, 0, 5), 16},  // down
      {"wg0", "wg0", true, false, Ip(172, 31, 0, 1), 32},
      {"tun0", "tun0", true, false, Ip(100, 100, 0, 2), 1},
      {"ptp0", "ptp0", true, false, Ip(10, 9, 9, 1), 30},
      {"e\x1b[31m", "e\x1b[31m", true, false, Ip(10, 77, 0, 1), 31},
  };
  // The numbers 2 and 3 reappear in the expected networks of eth0 and eth1. The alias has no row
  // of its own, so its network must get its index from eth0. eth9 is the reverse case: a link that
  // no address row mentions.
  table.links = {
      {"lo", 1, true, true, false, {}},    {"eth0", 2, true, false, false, {}},
      {"eth1", 3, true, false, false, {}}, {"eth2", 4, false, false, false, {}},
      {"wg0", 5, true, false, true, {}},   {"tun0", 6, true, false, true, {}},
      {"ptp0", 7, true, false, false, {}}, {"eth9", 9, true, false, false, {}},
  };
  return table;
}

const WakeNetwork kEth0{"eth0", 2, Ip(192, 168, 1, 5), 24, Ip(192, 168, 1, 255)};
// Carries the interface's name and index, not the alias label. A /29 leaves three host bits, so
// the last octet becomes 41 | 7 = 47.
const WakeNetwork kEth0Alias{"eth0", 2, Ip(10, 20, 30, 41), 29, Ip(10, 20, 30, 47)};
// A /12 leaves the low four bits of the second octet to hosts: 16 | 15 = 31, hence 172.31.255.255.
const WakeNetwork kEth1{"eth1", 3, Ip(172, 16, 5, 4), 12, Ip(172, 31, 255, 255)};

TEST(BroadcastsOfTest, EveryUpNetworkOfOursWithItsBroadcastTheRestRefused) {
  const LocalBroadcasts all = BroadcastsOf(Machine());
  EXPECT_EQ(all.networks, (std::vector<WakeNetwork>{kEth0, kEth0Alias, kEth1}));
  EXPECT_EQ(all.refused, (std::vector<RefusedNetwork>{
                             {"172.31.0.1/32", "wg0", Refusal::PointToPoint},
                             {"0.0.0.0/1", "tun0", Refusal::TooWide},
                             {"10.9.9.0/30", "ptp0", Refusal::PointToPoint},
                             {"10.77.0.0/31", "", Refusal::PointToPoint},
                         }));
}

// An empty table is a plain result here, not an exception; turning "no networks" into an error is
// left to WakeNetworksFor.
TEST(BroadcastsOfTest, NoInterfacesNoNetworks) {
  const LocalBroadcasts none = BroadcastsOf({});
  EXPECT_TRUE(none.networks.empty());
  EXPECT_TRUE(none.refused.empty());
}

// --interface NAME, or none: the networks a wake goes to, or the error.
struct InterfaceCase {
  // Also becomes the test's name, so it must be unique and hold only characters GoogleTest accepts
  // there.
  const char* name;
  // nullopt asks for every interface; an empty string is a name that was given, and is refused as
  // BadInterface.
  std::optional<std::string> device;
  // Doubles as the switch between outcomes: an empty list means the call must throw.
  std::vector<WakeNetwork> networks;  // else the error:
  WakeError::Kind kind = WakeError::Kind::NoLocalNetwork;
  // Stays empty for BadInterface, since a name that fails the rules is not carried in the error.
  const char* shown = "";
  std::vector<RefusedNetwork> refused = {};
};

class WakeNetworksForTest : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(WakeNetworksForTest, TheInterfacesNetworksOrWhyNone) {
  const InterfaceCase& c = GetParam();
  try {
    EXPECT_EQ(WakeNetworksFor(c.device, Machine()), c.networks);
    // Catches an error case that returned an empty list instead of throwing, which the comparison
    // above would accept.
    EXPECT_FALSE(c.networks.empty()) << "sent where it should be refused";
  } catch (const WakeError& e) {
    // Fatal on purpose: when networks were expected, the error fields below have nothing
    // meaningful to be compared with.
    ASSERT_TRUE(c.networks.empty()) << "refused, kind " << int(e.GetKind());
    EXPECT_EQ(e.GetKind(), c.kind);
    EXPECT_EQ(e.Device(), c.shown);
    EXPECT_EQ(e.RefusedNetworks(), c.refused);
  }
}

using K = WakeError::Kind;
// The name checks come before any lookup: eth0:1 and the name with an escape sequence both occur
// in Machine(), yet give BadInterface. The overlong name has 16 characters, one more than Linux
// allows. eth7 is well formed but has no link, hence NoInterface. eth2 has a usable /16, so only
// its down state can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, WakeNetworksForTest,
    ::testing::Values(InterfaceCase{"EveryNetwork", std::nullopt, {kEth0, kEth0Alias, kEth1}},
                      InterfaceCase{"OneInterfaceWithItsAlias", "eth0", {kEth0, kEth0Alias}},
                      InterfaceCase{"AnotherInterface", "eth1", {kEth1}},
                      InterfaceCase{"NoSuchInterface", "eth7", {}, K::NoInterface, "eth7"},
                      InterfaceCase{"Down", "eth2", {}, K::InterfaceDown, "eth2"},
                      InterfaceCase{"Loopback", "lo", {}, K::LoopbackInterface, "lo"},
                      InterfaceCase{"NoIpv4Address", "eth9", {}, K::NoLocalNetwork, "eth9"},
                      InterfaceCase{"OnlyAPointToPointAddress",
                                    "wg0",
                                    {},
                                    K::NoLocalNetwork,
                                    "wg0",
                                    {{"172.31.0.1/32", "wg0", Refusal::PointToPoint}}},
                      InterfaceCase{"OnlyARoutesSpan",
                                    "tun0",
                                    {},
                                    K::NoLocalNetwork,
                                    "tun0",
                                    {{"0.0.0.0/1", "tun0", Refusal::TooWide}}},
                      InterfaceCase{"AnAliasLabelIsNoInterface", "eth0:1", {}, K::BadInterface},
                      InterfaceCase{"Empty", "", {}, K::BadInterface},
                      InterfaceCase{"TooLong", "abcdefghijklmnop", {}, K::BadInterface},
                      InterfaceCase{"ABlank", "eth 0", {}, K::BadInterface},
                      InterfaceCase{"ASlash", "eth/0", {}, K::BadInterface},
                      InterfaceCase{"Dot", ".", {}, K::BadInterface},
                      InterfaceCase{"AControlCharacter", "e\x1b[31m", {}, K::BadInterface}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares its name with the parameterized suite, which GoogleTest keeps apart by its "Interfaces/"
// prefix.
TEST(WakeNetworksForTest, NoNetworkAnywhereSaysWhichWereRefused) {
  // Only addresses are filled in. Loopback is passed over silently, while the /32 has to be named
  // in the error as the reason nothing is left.
  probe::InterfaceTable table;
  table.addresses = {{"lo", "lo", true, true, Ip(127, 0, 0, 1), 8},
                     {"wg0", "wg0", true, false, Ip(172, 31, 0, 1), 32}};
  try {
    WakeNetworksFor(std::nullopt, table);
    ADD_FAILURE() << "a network to send on";
  } catch (const WakeError& e) {
    EXPECT_EQ(e.GetKind(), K::NoLocalNetwork);
    // No interface was asked for, so the error has none to name.
    EXPECT_EQ(e.Device(), "");
    EXPECT_EQ(e.RefusedNetworks(),
              (std::vector<RefusedNetwork>{{"172.31.0.1/32", "wg0", Refusal::PointToPoint}}));
  }
}

TEST(IsInterfaceNameTest, TheKernelsRulesForAName) {
  // Dots and "@" are fine inside a name; only the names that are exactly "." or ".." are refused
  // below.
  for (const char* good : {"eth0", "wlp3s0", "br-lan", "enx001b210a0b0c", "a", "veth.12@x"})
    EXPECT_TRUE(IsInterfaceName(good)) << good;
  // The last entry is just six bytes long, so its bytes outside ASCII are what refuses it, not its
  // length.
  for (const char* bad : {"", ".", "..", "eth0:1", "a/b", "a b", "a\tb", "abcdefghijklmnop",
                          "\xe7\xbd\x91\xe5\x8d\xa1"})
    EXPECT_FALSE(IsInterfaceName(bad)) << bad;
}

// Covers the broadcast MAC, the zero MAC and a multicast MAC. Group addresses have the lowest bit
// of the first octet set, as 0xff and 0x01 do; zero lacks it and needs a check of its own.
TEST(SendWakeOnTest, ABadMacSendsNothing) {
  for (const probe::MacAddress& mac :
       {probe::MacAddress{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, probe::MacAddress{},
        probe::MacAddress{1, 0, 0x5e, 0, 0, 1}}) {
    try {
      // kEth0 is a valid target, which leaves the MAC as the only ground for refusal.
      SendWakeOn(mac, {kEth0});
      ADD_FAILURE() << "sent";
    } catch (const WakeError& e) {
      EXPECT_EQ(e.GetKind(), K::BadMac);
    }
  }
}

TEST(WakeOnLocalNetworksTest, AMachineWithLoopbackOnlyHasNoNetwork) {
  // The outcome comes back as a string: empty for the expected error, "sent" or "kind" for the two
  // ways to fail.
  const auto report = fakes::RunInFreshNetns([] {
    try {
      WakeOnLocalNetworks({0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c}, std::nullopt);
      return std::string("sent");
    } catch (const WakeError& e) {
      return e.GetKind() == K::NoLocalNetwork ? std::string() : std::string("kind");
    }
  });
  // Must come before the dereference below: GTEST_SKIP returns from the test when there is no
  // report.
  if (!report) GTEST_SKIP() << "no network namespace here";
  EXPECT_EQ(*report, "");
}

}  // namespace
}  // namespace zarvent::wake
