// The send scheduler on a clock of the test's own: when the first requests,
// the resends and the verdicts come, the pace, the window of first requests,
// the cap in flight, the budget taken and given back, blocked sends retried,
// a pace shared by two links and the next wake-up. No real time passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SendScheduler.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;

namespace {

using Clock = SendScheduler::Clock;
using Phase = SendScheduler::Phase;

// Far from the clock's epoch, as a steady clock is once a machine runs.
const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(24);

struct Event {
  Clock::duration at;  // from the start
  std::size_t target;
  enum Kind { First, Resend, Expired } kind;
  bool operator==(const Event&) const = default;
};

// Sends every request as soon as it may go, jumping the clock to each next
// wake-up, until nothing is left or `until` has passed; returns what
// happened, in order.
std::vector<Event> SendGreedily(SendScheduler& s, Clock::time_point start,
                                Clock::duration until = std::chrono::hours(1)) {
  std::vector<Event> events;
  Clock::time_point now = start;
  while (now <= start + until) {
    while (auto send = s.Next(now)) {
      s.Sent(*send, now);
      events.push_back({now - start, send->target, send->resend ? Event::Resend : Event::First});
    }
    for (std::size_t t : s.Expired(now)) events.push_back({now - start, t, Event::Expired});
    auto wake = s.NextWake(now);
    if (!wake) break;
    EXPECT_GT(*wake, now) << "woken for nothing at " << (now - start).count();
    if (*wake <= now) break;
    now = *wake;
  }
  return events;
}

struct PlanRow {
  const char* name;
  ResendPlan plan;
  std::vector<std::chrono::milliseconds> resends;  // after the first request
  std::chrono::milliseconds verdict;
};

class ResendPlanTest : public testing::TestWithParam<PlanRow> {};

TEST_P(ResendPlanTest, ResendsAndTheVerdictOfASilentTargetComeAsPlanned) {
  const PlanRow& row = GetParam();
  SendScheduler s(1, row.plan, {});
  s.ReleaseAll();
  const Clock::time_point start = kStart;
  std::vector<Event> expected{{0ms, 0, Event::First}};
  for (auto at : row.resends) expected.push_back({at, 0, Event::Resend});
  expected.push_back({row.verdict, 0, Event::Expired});
  EXPECT_EQ(SendGreedily(s, start), expected);
  EXPECT_TRUE(s.Idle());
  EXPECT_EQ(s[0].phase, Phase::Done);
  EXPECT_EQ(s[0].sent, static_cast<int>(row.resends.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, ResendPlanTest,
    testing::Values(
        // The echo wait at its defaults: one resend half-way.
        PlanRow{"EchoDefault", {.wait = 1000ms, .resends = 1}, {500ms}, 1000ms},
        PlanRow{"EchoNoResend", {.wait = 500ms, .resends = 0}, {}, 500ms},
        PlanRow{"EchoThree", {.wait = 10ms, .resends = 3}, {2ms, 5ms, 7ms}, 10ms},
        // The name querier: 800 ms, one resend.
        PlanRow{"Querier", {.wait = 800ms, .resends = 1}, {400ms}, 800ms},
        // ARP: the second request after 500 ms, listened for 500 ms more.
        PlanRow{"Arp",
                {.wait = 500ms, .resends = 1, .resendEvery = 500ms, .fromLast = true},
                {500ms},
                1000ms},
        PlanRow{"ArpShort",
                {.wait = 300ms, .resends = 1, .resendEvery = 100ms, .fromLast = true},
                {100ms},
                400ms},
        PlanRow{"NoWait", {.wait = 0ms, .resends = 0}, {}, 0ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendSchedulerTest, AVerdictEndsTheResendsAndTheDeadline) {
  SendScheduler s(2, {.wait = 1000ms, .resends = 1}, {});
  s.ReleaseAll();
  const Clock::time_point start = kStart;
  EXPECT_EQ(SendGreedily(s, start, 0ms),
            (std::vector<Event>{{0ms, 0, Event::First}, {0ms, 1, Event::First}}));
  s.Done(0);
  const auto events = SendGreedily(s, start);
  EXPECT_EQ(events, (std::vector<Event>{{500ms, 1, Event::Resend}, {1000ms, 1, Event::Expired}}));
}

TEST(SendSchedulerTest, HeldTargetsWaitForTheirRelease) {
  SendScheduler s(3, {.wait = 100ms}, {});
  const Clock::time_point start = kStart;
  EXPECT_FALSE(s.Next(start));
  EXPECT_FALSE(s.NextWake(start));
  s.Release(2);
  s.Release(2);  // once is enough
  s.Release(0);
  const auto events = SendGreedily(s, start);
  EXPECT_EQ(events, (std::vector<Event>{{0ms, 2, Event::First},
                                        {0ms, 0, Event::First},
                                        {100ms, 2, Event::Expired},
                                        {100ms, 0, Event::Expired}}));
  EXPECT_EQ(s[1].phase, Phase::Held);
  EXPECT_TRUE(s.Idle());
}

// Every request counts against the pace; a resend due goes before the next
// first request.
TEST(SendSchedulerTest, ThePaceGivesABurstThenTheRateResendsFirst) {
  constexpr std::size_t kTargets = 1000;
  SendScheduler s(kTargets, {.wait = 100ms, .resends = 1, .resendEvery = 100ms, .fromLast = true},
                  {.requestsPerSecond = 4000});
  s.ReleaseAll();
  const Clock::time_point start = kStart;
  const auto events = SendGreedily(s, start);
  std::vector<Clock::duration> firsts, resends;
  for (const Event& e : events) {
    if (e.kind == Event::First) firsts.push_back(e.at);
    if (e.kind == Event::Resend) resends.push_back(e.at);
  }
  ASSERT_EQ(firsts.size(), kTargets);
  ASSERT_EQ(resends.size(), kTargets);
  EXPECT_EQ(std::count(firsts.begin(), firsts.end(), Clock::duration::zero()), 256);
  EXPECT_EQ(firsts[256], 250us);  // then one every 250 us
  EXPECT_EQ(firsts[300], 45 * 250us);
  // Any window of a second holds at most the burst and the rate.
  std::vector<Clock::duration> all;
  for (const Event& e : events)
    if (e.kind != Event::Expired) all.push_back(e.at);
  for (std::size_t i = 0, j = 0; i < all.size(); ++i) {
    while (j < all.size() && all[j] < all[i] + 1s) ++j;
    ASSERT_LE(j - i, 256u + 4000u);
  }
  // From 100 ms on resends are due, and they take the pace: no first
  // request goes before every target asked until then has had its resend.
  std::vector<Clock::duration> firstOf(kTargets);
  for (const Event& e : events)
    if (e.kind == Event::First) firstOf[e.target] = e.at;
  Clock::duration lastEarlyResend{};
  for (const Event& e : events)
    if (e.kind == Event::Resend && firstOf[e.target] < 100ms)
      lastEarlyResend = std::max(lastEarlyResend, e.at);
  EXPECT_GE(lastEarlyResend, 100ms);
  std::size_t lateFirsts = 0;
  for (const Event& e : events) {
    if (e.kind != Event::First || e.at < 100ms) continue;
    ++lateFirsts;
    EXPECT_GT(e.at, lastEarlyResend) << "target " << e.target;
  }
  EXPECT_GT(lateFirsts, 0u);
}

// The ARP sweeps of two links, each a scheduler of its own on one shared
// pace, both greedy on one clock (taking turns at who asks first): together
// they send the pace's burst and then its rate, never more in any second,
// however the requests fall between the links. Each on a pace of its own,
// as once, they sent twice the rate between them.
TEST(SendSchedulerTest, TwoLinksOnOneSharedPaceKeepToItsRateTogether) {
  const ResendPlan arp{.wait = 500ms, .resends = 1, .resendEvery = 500ms, .fromLast = true};
  constexpr std::size_t kPerLink = 4094;  // a /20 on each link, all silent
  for (int rate : {4000, 10000}) {
    SharedRequestPace pace(rate);
    std::vector<SendScheduler> links(2, SendScheduler(kPerLink, arp, {.sharedPace = &pace}));
    for (SendScheduler& link : links) link.ReleaseAll();
    std::vector<Clock::duration> sent;
    std::size_t perLink[2] = {0, 0};
    Clock::time_point now = kStart;
    for (int turn = 0; turn < 1000000; ++turn) {
      for (int k = 0; k < 2; ++k) {
        const int i = (turn + k) % 2;
        while (auto send = links[i].Next(now)) {
          links[i].Sent(*send, now);
          sent.push_back(now - kStart);
          ++perLink[i];
        }
        links[i].Expired(now);
      }
      std::optional<Clock::time_point> wake;
      for (SendScheduler& link : links)
        if (auto at = link.NextWake(now); at && (!wake || *at < *wake)) wake = at;
      if (!wake) break;
      now = std::max(*wake, now + 1ns);
    }
    ASSERT_EQ(perLink[0], 2 * kPerLink) << rate;
    ASSERT_EQ(perLink[1], 2 * kPerLink) << rate;
    const std::size_t burst = static_cast<std::size_t>(pace.Burst());
    for (std::size_t i = 0, j = 0; i < sent.size(); ++i) {
      while (j < sent.size() && sent[j] < sent[i] + 1s) ++j;
      ASSERT_LE(j - i, burst + static_cast<std::size_t>(rate))
          << "rate " << rate << ", the second from request " << i;
    }
    // All of them at the one rate: the last went no earlier than that allows.
    const auto least = std::chrono::nanoseconds(1s) * static_cast<long>(sent.size() - burst) / rate;
    EXPECT_GE(sent.back(), least - 1ms) << rate;
  }
}

TEST(SendSchedulerTest, TheWindowOfFirstRequestsHoldsTheRestBack) {
  SendScheduler s(5, {.wait = 1000ms, .resends = 1}, {.firstsPerWindow = 2, .windowMs = 100});
  s.ReleaseAll();
  const Clock::time_point start = kStart;
  std::vector<Clock::duration> firsts;
  for (const Event& e : SendGreedily(s, start))
    if (e.kind == Event::First) firsts.push_back(e.at);
  EXPECT_EQ(firsts, (std::vector<Clock::duration>{0ms, 0ms, 100ms, 100ms, 200ms}));
}

TEST(SendSchedulerTest, TheCapInFlightWaitsForAVerdict) {
  SendScheduler s(3, {.wait = 1000ms, .resends = 1}, {.maxInFlight = 2});
  s.ReleaseAll();
  const Clock::time_point start = kStart;
  ASSERT_TRUE(s.Next(start));
  s.Sent({0, false}, start);
  ASSERT_TRUE(s.Next(start));
  s.Sent({1, false}, start);
  EXPECT_FALSE(s.Next(start));
  // Nothing but the resends and the deadlines to wake for.
  EXPECT_EQ(s.NextWake(start), start + 500ms);
  s.Done(1);
  auto send = s.Next(start + 1ms);
  ASSERT_TRUE(send);
  EXPECT_EQ(send->target, 2u);
  EXPECT_FALSE(send->resend);
}

class BudgetedSchedulerTest : public testing::Test {
 protected:
  Clock::time_point now_ = kStart;
  // Two ARP-sized frames at once, then one a millisecond.
  SendBudget budget_{{1000, 1000000, 2, 1000000}, [this] { return now_; }};
  SendScheduler s_{4, {.wait = 1000ms}, {.budget = &budget_, .cost = ArpRequestCost()}};
};

TEST_F(BudgetedSchedulerTest, TakesTheBudgetAndWaitsForItsShare) {
  s_.ReleaseAll();
  for (std::size_t t = 0; t < 2; ++t) {
    auto send = s_.Next(now_);
    ASSERT_TRUE(send);
    s_.Sent(*send, now_);
  }
  EXPECT_FALSE(s_.Next(now_));
  EXPECT_EQ(s_.NextWake(now_), now_ + 1ms);
  now_ += 1ms;
  EXPECT_TRUE(s_.Next(now_));
}

TEST_F(BudgetedSchedulerTest, ARequestThatDoesNotGoGivesItsShareBack) {
  s_.ReleaseAll();
  auto first = s_.Next(now_);
  ASSERT_TRUE(first);
  EXPECT_TRUE(s_.Blocked(*first, now_));
  auto again = s_.Next(now_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->target, first->target);
  s_.GiveUp(*again);
  EXPECT_EQ(s_[first->target].phase, Phase::Done);
  // Both refunded: the whole burst is still there.
  for (std::size_t t = 1; t < 3; ++t) {
    auto send = s_.Next(now_);
    ASSERT_TRUE(send) << t;
    EXPECT_EQ(send->target, t);
    s_.Sent(*send, now_);
  }
  EXPECT_FALSE(s_.Next(now_));
}

TEST(SendSchedulerTest, AFullQueueIsRetriedShortlyUntilItHasHeldTooLong) {
  SendScheduler s(2, {.wait = 1000ms}, {.maxBlocked = 5s});
  s.ReleaseAll();
  const Clock::time_point start = kStart;
  auto send = s.Next(start);
  ASSERT_TRUE(send);
  EXPECT_TRUE(s.Blocked(*send, start));
  EXPECT_TRUE(s.blocked());
  EXPECT_EQ(s.NextWake(start), start + 1ms);
  // The same request again, until five seconds of a full queue.
  Clock::time_point now = start + 4999ms;
  send = s.Next(now);
  ASSERT_TRUE(send);
  EXPECT_EQ(send->target, 0u);
  EXPECT_FALSE(s.blocked());  // each turn asks anew
  EXPECT_TRUE(s.Blocked(*send, now));
  now = start + 5s;
  send = s.Next(now);
  ASSERT_TRUE(send);
  EXPECT_FALSE(s.Blocked(*send, now));
  s.GiveUp(*send);
  // A send that goes starts the clock of a full queue anew.
  send = s.Next(now);
  ASSERT_TRUE(send);
  EXPECT_EQ(send->target, 1u);
  s.Sent(*send, now);
  EXPECT_FALSE(s.blocked());
  EXPECT_EQ(s.NextWake(now), now + 1000ms);
}

TEST(SendSchedulerTest, NoRoomOfTheSendersOwnWaitsAsLongAsItTakes) {
  SendScheduler s(1, {.wait = 1000ms}, {.maxBlocked = 5s});
  s.ReleaseAll();
  const Clock::time_point start = kStart;
  for (auto at : {0s, 10s, 100s}) {
    auto send = s.Next(start + at);
    ASSERT_TRUE(send);
    EXPECT_TRUE(s.Blocked(*send, start + at, false));
  }
}

TEST(SendSchedulerTest, AResendGivenUpLeavesTheVerdictToTheWait) {
  SendScheduler echo(1, {.wait = 1000ms, .resends = 1}, {});
  SendScheduler arp(1, {.wait = 500ms, .resends = 1, .resendEvery = 500ms, .fromLast = true}, {});
  const Clock::time_point start = kStart;
  for (SendScheduler* s : {&echo, &arp}) {
    s->ReleaseAll();
    s->Sent(*s->Next(start), start);
    auto resend = s->Next(start + 600ms);
    ASSERT_TRUE(resend);
    EXPECT_TRUE(resend->resend);
    s->GiveUp(*resend);
    EXPECT_EQ((*s)[0].phase, Phase::InFlight);
  }
  // The echo's wait runs from its first request; ARP listens after the
  // last request that went.
  EXPECT_EQ(echo.NextWake(start + 600ms), start + 1000ms);
  EXPECT_EQ(arp.NextWake(start + 600ms), start + 500ms);
  EXPECT_EQ(arp.Expired(start + 600ms), std::vector<std::size_t>{0});
}

TEST(SendSchedulerTest, ARemovedSlotIsReusedWithoutItsTimers) {
  SendScheduler s(0, {.wait = 800ms, .resends = 1}, {});
  const Clock::time_point start = kStart;
  const std::size_t a = s.Add();
  s.Release(a);
  s.Sent(*s.Next(start), start);
  s.Remove(a);
  const std::size_t b = s.Add();
  EXPECT_EQ(b, a);
  EXPECT_EQ(s[b].phase, Phase::Held);
  EXPECT_FALSE(s.NextWake(start));
  s.Release(b);
  const auto events = SendGreedily(s, start + 100ms);
  EXPECT_EQ(events,
            (std::vector<Event>{
                {0ms, b, Event::First}, {400ms, b, Event::Resend}, {800ms, b, Event::Expired}}));
  EXPECT_NE(s.Add(), b);
}

}  // namespace
