// The ARP request pace on a clock of the test's own: a greedy sender gets a
// burst at once, then the rate, and never more than both in any window; a
// pace shared by several threads gives each place once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "SendPacing.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;

namespace {

using Clock = RequestPace::Clock;

// Sends whenever the pace allows, jumping the clock to the next opening,
// until `until` has passed; returns every send time.
std::vector<Clock::time_point> GreedySends(RequestPace& pace, Clock::time_point from,
                                           Clock::duration until) {
  std::vector<Clock::time_point> sent;
  Clock::time_point now = from;
  while (now < from + until) {
    if (auto opens = pace.OpensAt(now)) {
      now = *opens;
      continue;
    }
    pace.Sent(now);
    sent.push_back(now);
  }
  return sent;
}

struct PaceRow {
  int perSecond;
  int burst;
};

class RequestPaceTest : public testing::TestWithParam<PaceRow> {};

TEST_P(RequestPaceTest, GivesABurstThenTheRateAndNoMoreInAnyWindow) {
  const PaceRow row = GetParam();
  RequestPace pace(row.perSecond);
  EXPECT_EQ(pace.Burst(), row.burst);
  const Clock::time_point start = Clock::now();
  const auto sent = GreedySends(pace, start, 3s);
  ASSERT_GE(sent.size(), static_cast<std::size_t>(row.burst));
  // The burst goes at once, the next request only an interval later.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), start), row.burst);
  // Over the run: the burst plus the rate, within one request.
  const double expected = row.burst + 3.0 * row.perSecond;
  EXPECT_LE(static_cast<double>(sent.size()), expected + 1);
  EXPECT_GE(static_cast<double>(sent.size()), expected - 1);
  // Any window of a second, wherever it starts, holds at most the burst and
  // the rate.
  for (std::size_t i = 0, j = 0; i < sent.size(); ++i) {
    while (j < sent.size() && sent[j] < sent[i] + 1s) ++j;
    ASSERT_LE(static_cast<int>(j - i), row.burst + row.perSecond) << "window from send " << i;
  }
}

TEST_P(RequestPaceTest, GetsItsBurstBackAfterAPauseAndNoMore) {
  const PaceRow row = GetParam();
  RequestPace pace(row.perSecond);
  const Clock::time_point start = Clock::now();
  GreedySends(pace, start, 1s);
  const Clock::time_point later = start + 1h;
  const auto sent = GreedySends(pace, later, 1ns);
  EXPECT_EQ(static_cast<int>(sent.size()), row.burst);
}

INSTANTIATE_TEST_SUITE_P(Rates, RequestPaceTest,
                         testing::Values(PaceRow{1, 1}, PaceRow{10, 1}, PaceRow{500, 50},
                                         PaceRow{2560, 256}, PaceRow{4000, 256},
                                         PaceRow{10000, 256}));

TEST(RequestPaceTest, NoRateNeverHoldsARequestBack) {
  RequestPace pace(0);
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < 100000; ++i) {
    ASSERT_FALSE(pace.OpensAt(now).has_value()) << i;
    pace.Sent(now);
  }
}

}  // namespace

// Senders on threads of their own share one pace: at one moment all of them
// together get its burst and not one request more, and a place given back
// goes to the next who asks.
TEST(SharedRequestPaceTest, ThreadsTogetherGetOneBurstAndARefundedPlaceAgain) {
  for (int perSecond : {10, 4000, 10000}) {
    SharedRequestPace pace(perSecond);
    const Clock::time_point now = Clock::now();
    std::atomic<int> taken{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
      senders.emplace_back([&] {
        for (int i = 0; i < 1000; ++i)
          if (!pace.Take(now)) ++taken;
      });
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(taken.load(), pace.Burst()) << perSecond;
    const auto opens = pace.Take(now);
    ASSERT_TRUE(opens.has_value());
    EXPECT_EQ(pace.OpensAt(now), opens);
    pace.Refund();
    EXPECT_FALSE(pace.OpensAt(now).has_value());
    EXPECT_FALSE(pace.Take(now).has_value());
    EXPECT_EQ(pace.Take(now), opens);
  }
}
