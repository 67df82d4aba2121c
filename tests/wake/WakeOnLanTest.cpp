// The magic packet, the broadcast address it goes to, and what is refused
// before anything is sent.
#include "WakeOnLan.h"

#include <gtest/gtest.h>

#include "FreshNetns.h"

namespace zarvent::wake {
namespace {

constexpr std::uint32_t Ip(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

TEST(MagicPacketTest, IsSixFfThenTheMacSixteenTimes) {
  const probe::MacAddress mac = {0x00, 0x1b, 0x21, 0x0a, 0xff, 0x7e};
  const auto packet = MagicPacket(mac);
  ASSERT_EQ(packet.size(), 102u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(packet[i], 0xFF) << i;
  for (std::size_t i = 6; i < packet.size(); ++i) EXPECT_EQ(packet[i], mac[(i - 6) % 6]) << i;
}

struct AddressCase {
  const char* text;
  bool valid;
};

class ParseHostAddressTest : public ::testing::TestWithParam<AddressCase> {};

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

struct BroadcastCase {
  const char* name;
  std::uint32_t address;
  std::optional<std::uint32_t> broadcast;
};

probe::InterfaceTable Interfaces() {
  probe::InterfaceTable table;
  table.addresses = {
      {"lo", "lo", true, true, Ip(127, 0, 0, 1), 8},
      {"eth0", "eth0", true, false, Ip(192, 168, 1, 5), 24},
      {"eth1", "eth1", false, false, Ip(10, 1, 0, 5), 16},    // down
      {"wg0", "wg0", true, false, Ip(172, 16, 0, 1), 32},     // no broadcast
      {"eth2", "eth2", true, false, Ip(10, 20, 30, 41), 29},  // a small network
  };
  return table;
}

std::vector<probe::Route> Routes() {
  const unsigned up = 0x1, gateway = 0x2;
  return {
      {"eth0", 0, Ip(192, 168, 1, 1), 0, up | gateway, 0},           // default
      {"eth0", Ip(192, 168, 1, 0), 0, Ip(255, 255, 255, 0), up, 0},  // on link
      {"eth0", Ip(192, 168, 7, 0), 0, Ip(255, 255, 255, 0), up, 0},  // on link, not ours
      {"eth0", Ip(10, 50, 0, 0), Ip(192, 168, 1, 9), Ip(255, 255, 0, 0), up | gateway, 0},
  };
}

class DirectedBroadcastTest : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(DirectedBroadcastTest, IsTheBroadcastOfTheLocalNetworkHoldingTheAddress) {
  EXPECT_EQ(DirectedBroadcastFor(GetParam().address, Interfaces(), Routes()), GetParam().broadcast);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, DirectedBroadcastTest,
    ::testing::Values(BroadcastCase{"OurNetwork", Ip(192, 168, 1, 77), Ip(192, 168, 1, 255)},
                      BroadcastCase{"SmallNetwork", Ip(10, 20, 30, 45), Ip(10, 20, 30, 47)},
                      BroadcastCase{"OnLinkRouteWithoutOurAddress", Ip(192, 168, 7, 3),
                                    Ip(192, 168, 7, 255)},
                      BroadcastCase{"BehindARouter", Ip(10, 50, 3, 4), std::nullopt},
                      BroadcastCase{"OnlyTheDefaultRoute", Ip(8, 8, 8, 8), std::nullopt},
                      BroadcastCase{"InterfaceDown", Ip(10, 1, 2, 3), std::nullopt},
                      BroadcastCase{"PointToPoint", Ip(172, 16, 0, 1), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendWakeTest, RefusesAGroupOrZeroMacAndABadAddressBeforeSending) {
  const probe::MacAddress good = {0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c};
  struct Case {
    probe::MacAddress mac;
    const char* address;
    WakeError::Kind kind;
  };
  for (const Case& c :
       {Case{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "10.0.0.1", WakeError::Kind::BadMac},
        Case{{}, "10.0.0.1", WakeError::Kind::BadMac},
        Case{{0x01, 0x00, 0x5e, 0, 0, 1}, "10.0.0.1", WakeError::Kind::BadMac},
        Case{good, "10.0.0", WakeError::Kind::BadAddress},
        Case{good, "255.255.255.255", WakeError::Kind::BadAddress}}) {
    try {
      SendWake(c.mac, c.address);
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
      return e.GetKind() == WakeError::Kind::NoNetwork ? std::string() : std::string("kind");
    }
  });
  if (!report) GTEST_SKIP() << "no network namespace here";
  EXPECT_EQ(*report, "");
}

}  // namespace
}  // namespace zarvent::wake
