// The helper's send budget on a clock of the test's own: the frames and
// bytes of echo requests of each size, bursts, refills, refunds, and that no
// sender, greedy or several at once, gets more than the rate allows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SendBudget.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;

namespace {

struct CostRow {
  int dataSize;
  std::int64_t frames;
  std::int64_t bytes;
};

class EchoRequestCostTest : public testing::TestWithParam<CostRow> {};

// IP fragments of at most 1480 data bytes on a 1500-byte MTU, each with
// 20 bytes of IP header and 14 of Ethernet header.
TEST_P(EchoRequestCostTest, CountsEveryFragmentAndItsHeaders) {
  const CostRow row = GetParam();
  const FrameCost cost = EchoRequestCost(row.dataSize);
  EXPECT_EQ(cost.frames, row.frames);
  EXPECT_EQ(cost.bytes, row.bytes);
}

INSTANTIATE_TEST_SUITE_P(DataSizes, EchoRequestCostTest,
                         testing::Values(CostRow{0, 1, 42}, CostRow{56, 1, 98},
                                         CostRow{1472, 1, 1514}, CostRow{1473, 2, 1549},
                                         CostRow{65500, 45, 67038}));

TEST(EchoRequestCostTest, AnArpRequestIsOneShortFrame) {
  EXPECT_EQ(ArpRequestCost().frames, 1);
  EXPECT_EQ(ArpRequestCost().bytes, 42);
}

class SendBudgetTest : public testing::Test {
 protected:
  SendBudget::Clock::time_point now_{};
  SendBudget::Now clock_ = [this] { return now_; };
};

TEST_F(SendBudgetTest, ABurstGoesAtOnceAndTheNextFrameWaitsForItsShare) {
  SendBudget budget({1000, 1000000, 10, 100000}, clock_);
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(budget.Take({1, 42})) << "frame " << i;
  auto opens = budget.Take({1, 42});
  ASSERT_TRUE(opens);
  EXPECT_EQ(*opens, now_ + 1ms);
  now_ += 999us;
  EXPECT_TRUE(budget.Take({1, 42}));
  now_ += 1us;
  EXPECT_FALSE(budget.Take({1, 42}));
  EXPECT_TRUE(budget.Take({1, 42}));
}

// Plenty of frames, few bytes: large requests wait for the bytes.
TEST_F(SendBudgetTest, BytesHoldBackLargeRequests) {
  SendBudget budget({1000000, 100000, 1000, 70000}, clock_);
  const FrameCost large = EchoRequestCost(65500);
  EXPECT_FALSE(budget.Take(large));
  auto opens = budget.Take(large);
  ASSERT_TRUE(opens);
  // 67038 bytes, 2962 left: 64076 more at 100000 a second.
  EXPECT_EQ(*opens, now_ + 640760us);
}

TEST_F(SendBudgetTest, ARefundedSendCanGoAgain) {
  SendBudget budget({100, 100000, 1, 1000}, clock_);
  EXPECT_FALSE(budget.Take({1, 42}));
  EXPECT_TRUE(budget.Take({1, 42}));
  budget.Refund({1, 42});
  EXPECT_FALSE(budget.Take({1, 42}));
}

// A send larger than a bucket waits for a full bucket, then goes.
TEST_F(SendBudgetTest, ASendLargerThanTheBucketWaitsForAFullOne) {
  SendBudget budget({10, 1000, 2, 100}, clock_);
  EXPECT_FALSE(budget.Take({1, 50}));
  auto opens = budget.Take({3, 500});
  ASSERT_TRUE(opens);
  EXPECT_EQ(*opens, now_ + 100ms);
  now_ = *opens;
  EXPECT_FALSE(budget.Take({3, 500}));
}

// A quiet hour fills the buckets, never beyond their size.
TEST_F(SendBudgetTest, AQuietWhileFillsNoMoreThanABurst) {
  SendBudget budget({1000, 1000000, 10, 100000}, clock_);
  now_ += 1h;
  int sent = 0;
  while (!budget.Take({1, 42})) ++sent;
  EXPECT_EQ(sent, 10);
}

struct GreedyRow {
  const char* name;
  FrameCost cost;
};

class GreedySenderTest : public testing::TestWithParam<GreedyRow> {};

// A sender that takes whenever it may, for ten seconds of the fake clock:
// never more than the rate over the time plus one burst, in frames and in
// bytes, and not much less either.
TEST_P(GreedySenderTest, GetsTheRateAndOneBurstAtMost) {
  const SendLimits limits{16384, 16384 * 70, 2048, 2048 * 70};
  SendBudget::Clock::time_point now{};
  SendBudget budget(limits, [&] { return now; });
  const FrameCost cost = GetParam().cost;
  const auto end = now + 10s;
  std::int64_t frames = 0, bytes = 0;
  while (now < end) {
    if (auto opens = budget.Take(cost)) {
      now = *opens;
      continue;
    }
    frames += cost.frames;
    bytes += cost.bytes;
  }
  EXPECT_LE(frames, limits.framesPerSecond * 10 + limits.burstFrames);
  EXPECT_LE(bytes, limits.bytesPerSecond * 10 + limits.burstBytes);
  const bool byFrames = cost.bytes * limits.framesPerSecond <= cost.frames * limits.bytesPerSecond;
  if (byFrames)
    EXPECT_GE(frames, limits.framesPerSecond * 10 - cost.frames);
  else
    EXPECT_GE(bytes, limits.bytesPerSecond * 10 - cost.bytes);
}

INSTANTIATE_TEST_SUITE_P(Sends, GreedySenderTest,
                         testing::Values(GreedyRow{"arp", ArpRequestCost()},
                                         GreedyRow{"echo0", EchoRequestCost(0)},
                                         GreedyRow{"echo56", EchoRequestCost(56)},
                                         GreedyRow{"echo1473", EchoRequestCost(1473)},
                                         GreedyRow{"echo65500", EchoRequestCost(65500)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Senders on several threads at one instant share one burst: the lock lets
// none of them take what another already took.
TEST_F(SendBudgetTest, SendersOnSeveralThreadsShareOneBurst) {
  SendBudget budget({1000, 1000000, 5000, 5000 * 42}, clock_);
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&] {
      for (int i = 0; i < 5000; ++i)
        if (!budget.Take({1, 42})) ++sent;
    });
  for (std::thread& s : senders) s.join();
  EXPECT_EQ(sent.load(), 5000);
}

}  // namespace
