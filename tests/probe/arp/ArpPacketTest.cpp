#include "ArpPacket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

using namespace zarvent::probe;

namespace {

const MacAddress kOurMac = {0x02, 0x5a, 0, 0, 0, 0x01};
const MacAddress kTheirMac = {0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c};
const uint32_t kOurIp = inet_addr("10.1.2.1");
const uint32_t kTheirIp = inet_addr("10.1.2.7");

// What a host sends back to our request: its own addresses as sender, ours
// as target.
std::vector<uint8_t> Reply() {
  return {0x00, 0x01, 0x08, 0x00, 6,    4,    0x00, 0x02,         // Ethernet, IPv4, reply
          0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c, 10,   1,    2, 7,   // sender
          0x02, 0x5a, 0,    0,    0,    0x01, 10,   1,    2, 1};  // target: us
}

}  // namespace

TEST(ArpPacketTest, RequestAsksWhoHasTheTarget) {
  const std::vector<uint8_t> expected = {
      0x00, 0x01, 0x08, 0x00, 6, 4,    0x00, 0x01,         // Ethernet, IPv4, request
      0x02, 0x5a, 0,    0,    0, 0x01, 10,   1,    2, 1,   // sender: us
      0,    0,    0,    0,    0, 0,    10,   1,    2, 7};  // target: unknown MAC
  auto request = BuildArpRequest(kOurMac, kOurIp, kTheirIp);
  EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.end()), expected);
}

TEST(ArpPacketTest, TakesOnlyRepliesToUsWithASensibleSender) {
  struct Case {
    const char* what;
    std::size_t at;  // byte to change, or past the end for none
    uint8_t value;
    bool taken;
  };
  const Case cases[] = {
      {"a plain reply", 99, 0, true},
      {"a request", 7, 1, false},
      {"a reverse ARP reply", 7, 4, false},
      {"not Ethernet", 1, 6, false},
      {"not IPv4", 2, 0x86, false},
      {"hardware length 8", 4, 8, false},
      {"protocol length 16", 5, 16, false},
      {"multicast sender MAC", 8, 0x01, false},
      {"broadcast sender MAC", 8, 0xff, false},
      {"reply to another host", 27, 99, false},
      {"reply to our MAC but another address", 24, 192, false},
      {"sender 0.0.0.0", 14, 0, false},  // with the other three bytes zeroed below
      {"sender is us: a gratuitous reply or a forger", 17, 1, false},
      {"a target MAC other than ours is fine", 23, 0x77, true},
  };
  for (const Case& c : cases) {
    auto p = Reply();
    if (c.at < p.size()) p[c.at] = c.value;
    if (std::string(c.what) == "sender 0.0.0.0") p[15] = p[16] = p[17] = 0;
    auto reply = ParseArpReply(p, kOurIp);
    EXPECT_EQ(reply.has_value(), c.taken) << c.what;
  }
  std::vector<uint8_t> zeroMac = Reply();
  std::fill(zeroMac.begin() + 8, zeroMac.begin() + 14, 0);
  EXPECT_FALSE(ParseArpReply(zeroMac, kOurIp)) << "sender MAC of zeros";
}

TEST(ArpPacketTest, LengthsAndPadding) {
  auto reply = ParseArpReply(Reply(), kOurIp);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->senderIp, kTheirIp);
  EXPECT_EQ(reply->senderMac, kTheirMac);
  // Ethernet pads a 28-byte reply to the minimum frame: 18 more bytes.
  auto padded = Reply();
  padded.resize(46, 0xee);
  EXPECT_TRUE(ParseArpReply(padded, kOurIp));
  for (std::size_t n = 0; n < 28; ++n) {
    auto cut = Reply();
    cut.resize(n);
    EXPECT_FALSE(ParseArpReply(cut, kOurIp)) << n << " bytes";
  }
}
