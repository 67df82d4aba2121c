/*
 * Checks which incoming ICMP messages may finish a waiting echo probe, and what becomes of one
 * that gets no reply. Each test builds tables holding a single probe, then hands them messages or
 * asks them to expire, with times counted from t0, so nothing sleeps and no packet is sent.
 */
#include "ProbeTable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "IpStatus.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;

namespace {

struct ProbeTableFixture : testing::Test {
  std::vector<uint8_t> data = EchoRequestData(56);
  SteadyClock::time_point t0 = SteadyClock::now();
  uint32_t target = inet_addr("10.0.0.5");

  // The probe waits under sequence 100 until t0 + 10ms; the 3 is the number that comes back as
  // target once it is done.
  ProbeTable Table(bool checkId = true) {
    ProbeTable table(0x4242, checkId, data);
    table.add(100, {3, target, t0, t0 + 10ms});
    return table;
  }
  IcmpMessage Reply(uint16_t id = 0x4242, uint16_t seq = 100, uint32_t peer = 0) {
    IcmpMessage m{IcmpMessage::Kind::EchoReply, id, seq, peer ? peer : target};
    m.data = data;
    return m;
  }
};

}  // namespace

TEST_F(ProbeTableFixture, OnlyItsOwnReplyInTimeFinishesAProbe) {
  auto shortData = std::vector<uint8_t>(data.begin(), data.begin() + 20);
  auto otherData = data;
  // Same length, one bit changed: comparing sizes alone would not notice.
  otherData[0] ^= 1;
  IcmpMessage truncated = Reply();
  truncated.data = shortData;
  IcmpMessage altered = Reply();
  altered.data = otherData;
  struct Case {
    const char* what;
    IcmpMessage msg;
    SteadyClock::duration at;
  };
  for (const Case& c : {Case{"foreign identifier", Reply(0x4243), 1ms},
                        Case{"unknown sequence", Reply(0x4242, 101), 1ms},
                        Case{"spoofed source", Reply(0x4242, 100, inet_addr("10.0.0.6")), 1ms},
                        Case{"truncated data", truncated, 1ms}, Case{"altered data", altered, 1ms},
                        Case{"late", Reply(), 11ms}}) {
    // A fresh table per case, so a probe wrongly finished in one can't make the next one pass.
    ProbeTable table = Table();
    EXPECT_FALSE(table.accept(c.msg, t0 + c.at)) << c.what;
    EXPECT_EQ(table.size(), 1u) << c.what;
  }
  ProbeTable table = Table();
  auto done = table.accept(Reply(), t0 + 2ms);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->target, 3u);
  EXPECT_EQ(done->status, kIpSuccess);
  EXPECT_EQ(done->rtt, 2ms);
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.accept(Reply(), t0 + 3ms)) << "a duplicate reply finishes nothing";
}

TEST_F(ProbeTableFixture, DatagramSocketsLeaveTheIdentifierToTheKernel) {
  ProbeTable table = Table(false);
  EXPECT_TRUE(table.accept(Reply(0x9999), t0 + 1ms));
}

TEST_F(ProbeTableFixture, ErrorIsRememberedButARealReplyStillWins) {
  // Type 3, code 1 is ICMP's host unreachable.
  IcmpMessage unreachable{IcmpMessage::Kind::Error, 0x4242, 100, target, 3, 1};
  ProbeTable table = Table();
  EXPECT_FALSE(table.accept(unreachable, t0 + 1ms));
  auto done = table.accept(Reply(), t0 + 2ms);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, kIpSuccess);

  ProbeTable erred = Table();
  erred.accept(unreachable, t0 + 1ms);
  // The error alone ends nothing before the deadline; at exactly 10ms the probe expires, with the
  // remembered status instead of a timeout.
  EXPECT_TRUE(erred.expire(t0 + 9ms).empty());
  auto expired = erred.expire(t0 + 10ms);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].status, kIpDestHostUnreachable);

  ProbeTable silent = Table();
  EXPECT_EQ(silent.nextDeadline(), t0 + 10ms);
  EXPECT_EQ(silent.expire(t0 + 10ms).at(0).status, kIpReqTimedOut);
  EXPECT_FALSE(silent.nextDeadline());
}
