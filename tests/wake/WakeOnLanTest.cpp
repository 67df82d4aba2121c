// The magic packet, the broadcast address it goes to, and what is refused
// before anything is sent.
#include "WakeOnLan.h"

#include <gtest/gtest.h>

#include "FreshNetns.h"

namespace zarvent::wake {
namespace {

// Gives host-order values with the first octet on top, which lets the expected broadcasts be
// compared as integers: Ip(192, 168, 1, 255) is 0xC0A801FF. The casts keep the shift by 24
// unsigned.
constexpr std::uint32_t Ip(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

// The size is 6 + 16 * 6 = 102 bytes. The MAC holds an 0xff itself, so the check can't confuse the
// header with the repeats by chance of the sample.
TEST(MagicPacketTest, IsSixFfThenTheMacSixteenTimes) {
  const probe::MacAddress mac = {0x00, 0x1b, 0x21, 0x0a, 0xff, 0x7e};
  const auto packet = MagicPacket(mac);
  // Fatal, because the loops below index the packet on the strength of this size.
  ASSERT_EQ(packet.size(), 102u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(packet[i], 0xFF) << i;
  // Subtracting the six header bytes lines the index up with the MAC: byte 6 is mac[0], and byte
  // 101 is mac[95 % 6], that is mac[5].
  for (std::size_t i = 6; i < packet.size(); ++i) EXPECT_EQ(packet[i], mac[(i - 6) % 6]) << i;
}

struct AddressCase {
  const char* text;
  bool valid;
};

class ParseHostAddressTest : public ::testing::TestWithParam<AddressCase> {};

// Looks only at whether the text is accepted; the parsed value is covered through
// WakeBroadcastFor's cases.
TEST_P(ParseHostAddressTest, TakesOnlyAnAddressOneDeviceCanHold) {
  EXPECT_EQ(ParseHostAddress(GetParam().text).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHostAddressTest,
    ::testing::Values(AddressCase{"192.168.1.20", true}, AddressCase{"10.0.0.1", true},
                      AddressCase{"0.0.0.0", false}, AddressCase{"127.0.0.1", false},
                      AddressCase{"224.0.0.1", false}, AddressCase{"255.255.255.255", false},
                      AddressCase{"192.168.1", false}, AddressCase{"192.168.1.256", false},
                      AddressCase{"192.168.1.2 ", false}, AddressCase{"host.lan", false},
                      AddressCase{"", false}, AddressCase{"::1", false}));

using Refusal = BroadcastRefusal;

// An interface address with its own prefix: its directed broadcast, or why
// a wake may not go there.
struct PrefixCase {
  const char* name;
  std::uint32_t address;
  int prefixLength;
  // The variant remembers which alternative it holds, so a broadcast never compares equal to a
  // refusal, whatever their numeric values.
  std::variant<std::uint32_t, Refusal> want;
};

class DirectedBroadcastTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(DirectedBroadcastTest, IsTheNetworksBroadcastOrARefusal) {
  EXPECT_EQ(DirectedBroadcast(GetParam().address, GetParam().prefixLength), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, DirectedBroadcastTest,
    ::testing::Values(PrefixCase{"Slash24", Ip(192, 168, 1, 5), 24, Ip(192, 168, 1, 255)},
                      PrefixCase{"Slash29TheNarrowest", Ip(10, 20, 30, 41), 29, Ip(10, 20, 30, 47)},
                      PrefixCase{"Slash16LinkLocal", Ip(169, 254, 3, 4), 16,
                                 Ip(169, 254, 255, 255)},
                      PrefixCase{"Slash12", Ip(172, 16, 5, 4), 12, Ip(172, 31, 255, 255)},
                      PrefixCase{"Slash8TheWidest", Ip(10, 1, 2, 3), 8, Ip(10, 255, 255, 255)},
                      PrefixCase{"Slash30", Ip(10, 9, 9, 1), 30, Refusal::PointToPoint},
                      PrefixCase{"Slash31", Ip(10, 9, 9, 0), 31, Refusal::PointToPoint},
                      PrefixCase{"Slash32", Ip(172, 16, 0, 1), 32, Refusal::PointToPoint},
                      PrefixCase{"Slash7", Ip(10, 1, 2, 3), 7, Refusal::TooWide},
                      PrefixCase{"LowHalfSlash1", Ip(8, 8, 8, 8), 1, Refusal::TooWide},
                      PrefixCase{"HighHalfSlash1", Ip(200, 1, 2, 3), 1, Refusal::TooWide},
                      PrefixCase{"Slash0", Ip(192, 168, 1, 5), 0, Refusal::TooWide},
                      PrefixCase{"ThisNetwork", Ip(0, 1, 2, 3), 8, Refusal::ThisNetwork},
                      PrefixCase{"LoopbackSlash8", Ip(127, 0, 0, 5), 8, Refusal::Loopback},
                      PrefixCase{"LoopbackSlash24", Ip(127, 1, 2, 3), 24, Refusal::Loopback},
                      PrefixCase{"MulticastSlash24", Ip(224, 0, 0, 5), 24, Refusal::Multicast},
                      PrefixCase{"MulticastSlash8", Ip(239, 1, 1, 1), 8, Refusal::Multicast},
                      PrefixCase{"ClassE", Ip(240, 0, 0, 1), 8, Refusal::Reserved},
                      PrefixCase{"LimitedBroadcast", Ip(255, 255, 255, 1), 24, Refusal::Reserved},
                      PrefixCase{"ClassESlash8", Ip(255, 0, 0, 1), 8, Refusal::Reserved}),
    [](const auto& info) { return std::string(info.param.name); });

// Our interfaces. On a machine whose VPN splits the address space into two
// on-link routes (0.0.0.0/1, 128.0.0.0/1), only those routes hold 8.8.8.8
// and 200.1.2.3; routes are no input here, so none lends its span as a LAN.
probe::InterfaceTable Interfaces() {
  probe::InterfaceTable table;
  // The order is part of the test: eth3's /16 precedes the /29 inside it, so taking the first
  // match would give the wrong broadcast. Links are left empty, as these cases are decided by
  // addresses alone.
  table.addresses = {
      {"lo", "lo", true, true, Ip(127, 0, 0, 1), 8},
      {"lo", "lo", true, true, Ip(10, 255, 0, 1), 24},  // an address on loopback
      {"eth0", "eth0", true, false, Ip(192, 168, 1, 5), 24},
      {"eth1", "eth1", false, false, Ip(10, 1, 0, 5), 16},  // down
      {"wg0", "wg0", true, false, Ip(172, 16, 0, 1), 32},
      {"eth3", "eth3", true, false, Ip(10, 20, 0, 1), 16},  // wider, listed first
      {"eth2:1", "eth2", true, false, Ip(10, 20, 30, 41), 29},
      {"ptp0", "ptp0", true, false, Ip(10, 9, 9, 1), 30},
      {"tun0", "tun0", true, false, Ip(100, 100, 0, 2), 7},
      {"e\x1b[31m", "e\x1b[31m", true, false, Ip(10, 77, 0, 1), 31},
      {"lab0", "lab0", true, false, Ip(240, 1, 0, 1), 16},
  };
  return table;
}

struct WakeCase {
  const char* name;
  const char* address;
  // A value means the call must return it; nullopt means it must throw, and the fields below
  // describe the error.
  std::optional<std::uint32_t> broadcast;  // else the error:
  WakeError::Kind kind = WakeError::Kind::NoBroadcast;
  // Compared only when kind is NoBroadcast, as are network and device; for other kinds the default
  // means nothing.
  Refusal refusal = Refusal::PointToPoint;
  const char* network = "";
  // Empty also when the interface's name is not fit to show.
  const char* device = "";
};

class WakeBroadcastTest : public ::testing::TestWithParam<WakeCase> {};

TEST_P(WakeBroadcastTest, GoesToTheBroadcastOfOurNetworkHoldingTheAddressOrIsRefused) {
  const WakeCase& c = GetParam();
  try {
    const std::uint32_t broadcast = WakeBroadcastFor(c.address, Interfaces());
    // Wrapping the result lets it be compared with nullopt, so a case that should have thrown
    // fails here with the message.
    EXPECT_EQ(std::optional(broadcast), c.broadcast) << "sent where it should be refused";
  } catch (const WakeError& e) {
    // Stops the test when a broadcast was expected, before the error's fields are compared with
    // defaults.
    ASSERT_FALSE(c.broadcast) << "refused, kind " << int(e.GetKind());
    EXPECT_EQ(e.GetKind(), c.kind);
    EXPECT_EQ(e.Address(), c.address);
    // The other kinds fail before a network of ours is matched, so there is no refusal, network or
    // device to compare.
    if (c.kind != WakeError::Kind::NoBroadcast) return;
    EXPECT_EQ(e.Refusal(), c.refusal);
    EXPECT_EQ(e.Network(), c.network);
    EXPECT_EQ(e.Device(), c.device);
  }
}

using K = WakeError::Kind;
INSTANTIATE_TEST_SUITE_P(
    Networks, WakeBroadcastTest,
    ::testing::Values(WakeCase{"OurNetwork", "192.168.1.77", Ip(192, 168, 1, 255)},
                      WakeCase{"TheLongestPrefixWins", "10.20.30.45", Ip(10, 20, 30, 47)},
                      WakeCase{"TheWiderNetworkElsewhere", "10.20.5.5", Ip(10, 20, 255, 255)},
                      WakeCase{"OnTheLowSplitRouteOnly", "8.8.8.8", std::nullopt, K::NoNetwork},
                      WakeCase{"OnTheHighSplitRouteOnly", "200.1.2.3", std::nullopt, K::NoNetwork},
                      WakeCase{"OnAnOnLinkRouteWithoutOurAddress", "192.168.7.3", std::nullopt,
                               K::NoNetwork},
                      WakeCase{"InterfaceDown", "10.1.2.3", std::nullopt, K::NoNetwork},
                      WakeCase{"OnALoopbackInterface", "10.255.0.7", std::nullopt, K::NoNetwork},
                      WakeCase{"NotAnAddress", "10.0.0", std::nullopt, K::BadAddress},
                      WakeCase{"Loopback", "127.0.0.1", std::nullopt, K::BadAddress},
                      WakeCase{"PointToPoint", "172.16.0.1", std::nullopt, K::NoBroadcast,
                               Refusal::PointToPoint, "172.16.0.1/32", "wg0"},
                      WakeCase{"Slash30", "10.9.9.2", std::nullopt, K::NoBroadcast,
                               Refusal::PointToPoint, "10.9.9.0/30", "ptp0"},
                      WakeCase{"WiderThanAnyLan", "101.2.3.4", std::nullopt, K::NoBroadcast,
                               Refusal::TooWide, "100.0.0.0/7", "tun0"},
                      WakeCase{"ADeviceNameNotFitToShow", "10.77.0.0", std::nullopt, K::NoBroadcast,
                               Refusal::PointToPoint, "10.77.0.0/31", ""},
                      WakeCase{"ClassE", "240.1.2.3", std::nullopt, K::NoBroadcast,
                               Refusal::Reserved, "240.1.0.0/16", "lab0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs against the real machine's interfaces, so each case has to fail before they matter;
// otherwise the result would depend on where the test runs.
TEST(SendWakeTest, RefusesAGroupOrZeroMacAndABadAddressBeforeSending) {
  const probe::MacAddress good = {0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c};
  struct Case {
    probe::MacAddress mac;
    const char* address;
    WakeError::Kind kind;
  };
  // One fault per case: the bad MACs come with a well-formed address, and the bad addresses with a
  // good MAC, so the kind shows which check refused it.
  for (const Case& c :
       {Case{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "10.0.0.1", WakeError::Kind::BadMac},
        Case{{}, "10.0.0.1", WakeError::Kind::BadMac},
        Case{{0x01, 0x00, 0x5e, 0, 0, 1}, "10.0.0.1", WakeError::Kind::BadMac},
        Case{good, "10.0.0", WakeError::Kind::BadAddress},
        Case{good, "255.255.255.255", WakeError::Kind::BadAddress}}) {
    try {
      SendWake(c.mac, c.address);
      // Reached only if nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "sent to " << c.address;
    } catch (const WakeError& e) {
      EXPECT_EQ(e.GetKind(), c.kind) << c.address;
    }
  }
}

TEST(SendWakeTest, AnAddressOnNoLocalNetworkIsAnError) {
  // In a namespace with loopback only, so nothing could leave even if it
  // were sent.
  const auto report = fakes::RunInFreshNetns([] {
    try {
      SendWake({0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c}, "192.0.2.10");
      return std::string("sent");
    } catch (const WakeError& e) {
      // An empty string stands for success, so the comparison after the skip prints what went
      // wrong instead.
      return e.GetKind() == WakeError::Kind::NoNetwork ? std::string() : std::string("kind");
    }
  });
  // Without a namespace there is no report to read, so the test ends here as skipped, not failed.
  if (!report) GTEST_SKIP() << "no network namespace here";
  EXPECT_EQ(*report, "");
}

}  // namespace
}  // namespace zarvent::wake
