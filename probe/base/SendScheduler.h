#pragma once
// When each request of a sweep goes: one record per target, its first
// request and its resends as planned, as the pace, the window of first
// requests, the cap on targets in flight and the send budget allow, the
// verdict's deadline, and the time the sweep next has something to do. The
// echo sweep, the ARP sweep and the peer name querier each send their own
// packets and read their own replies; this decides the rest. It reads no
// clock: every call is given the time, so a test runs it on its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <queue>
#include <vector>

#include "SendBudget.h"
#include "SendPacing.h"

namespace zarvent::probe {

struct ResendPlan {
  using Duration = std::chrono::milliseconds;
  // The wait for a verdict: from the first request, or with fromLast from
  // the last planned one (which goes when the pace lets it).
  Duration wait{0};
  int resends = 0;
  // Resend k (from 1) goes k * resendEvery after the first request; without
  // it the resends are spread evenly over the wait, k * wait / (resends + 1).
  std::optional<Duration> resendEvery;
  bool fromLast = false;
};

struct SendPace {
  // Every request, resends too (RequestPace); 0: no limit.
  int requestsPerSecond = 0;
  // A pace shared with other senders, in place of requestsPerSecond (the
  // ARP sweeps of several links); null: the scheduler's own.
  SharedRequestPace* sharedPace = nullptr;
  // First requests within any window (FirstRequestWindow); 0: no limit.
  int firstsPerWindow = 0;
  int windowMs = 0;
  // Targets sent to and awaiting their verdict at once; 0: no limit.
  int maxInFlight = 0;
  // Shared with other senders; null for none. Each request costs cost.
  SendBudget* budget = nullptr;
  FrameCost cost{};
  // How long a full send queue may hold the requests back before the one at
  // its head is given up.
  std::chrono::nanoseconds maxBlocked = std::chrono::seconds(5);
};

class SendScheduler {
 public:
  using Clock = std::chrono::steady_clock;

  // The state of one target. Held: not let in yet; Queued: waits for its
  // first request; InFlight: sent to, awaiting its verdict; Done: no more
  // requests and no deadline.
  enum class Phase : uint8_t { Held, Queued, InFlight, Done };
  struct Target {
    Phase phase = Phase::Held;
    uint32_t generation = 0;  // of its slot: a reused slot is a new target
    int sent = 0;             // requests gone
    int resendsLeft = 0;      // planned and not gone yet
    Clock::time_point first{};
    Clock::time_point last{};
    Clock::time_point deadline{};
  };

  // A request that may go now; its place in the pace and the budget's share
  // for it are taken.
  struct Send {
    std::size_t target = 0;
    bool resend = false;
  };

  // The targets 0 .. targets - 1, each Held until released.
  SendScheduler(std::size_t targets, const ResendPlan& plan, const SendPace& pace);

  // A new target, in a free slot when there is one; Held.
  std::size_t Add();
  // Frees target's slot for Add (after Done or Expired); its timers are void.
  void Remove(std::size_t target);
  void Release(std::size_t target);  // queued for its first request
  void ReleaseAll();
  // A verdict came (or none will be waited for): no more requests to it.
  void Done(std::size_t target);

  // The next request due at now: resends before first requests. Nothing
  // when none may go now; NextWake says when one may.
  std::optional<Send> Next(Clock::time_point now);
  // It went out at now: its resends and deadline are planned.
  void Sent(const Send& send, Clock::time_point now);
  // It could not go now and is tried again shortly; the pace and the budget
  // get their share back. A full send queue: false once it has held the requests back
  // longer than maxBlocked (then GiveUp). Else (no room of the sender's
  // own, such as free sequence numbers) it waits as long as it takes.
  bool Blocked(const Send& send, Clock::time_point now, bool queueFull = true);
  // It never goes: the pace and the budget get their share back. A first request leaves
  // its target Done; a resend leaves the verdict to the requests in flight.
  void GiveUp(const Send& send);

  // Targets whose wait ended without a verdict, in deadline order; each is
  // Done.
  std::vector<std::size_t> Expired(Clock::time_point now);
  // When something is next due: a request, a deadline, a blocked send's
  // retry. Nothing: only a reply or a release can move the sweep on.
  std::optional<Clock::time_point> NextWake(Clock::time_point now);

  const Target& operator[](std::size_t target) const { return targets_[target]; }
  bool blocked() const { return blocked_; }
  // Nothing queued and nothing in flight.
  bool Idle() const { return queued_ == 0 && inFlight_ == 0; }
  // The last request that went (the epoch before any).
  Clock::time_point lastSent() const { return lastSent_; }

 private:
  struct Timer {
    Clock::time_point at;
    std::size_t target;
    uint32_t generation;
    bool operator>(const Timer& other) const { return at > other.at; }
  };
  using TimerQueue = std::priority_queue<Timer, std::vector<Timer>, std::greater<>>;

  Clock::time_point ResendTime(const Target& t, int k) const;
  bool Live(const Timer& timer, Phase phase) const;
  void DropVoid(TimerQueue& queue, Phase phase);
  void DropVoidQueued();
  void ArmDeadline(std::size_t target, Clock::time_point at);
  void Leave(Target& t);
  std::optional<Clock::time_point> TakePace(Clock::time_point now);
  void RefundPace();
  std::optional<Clock::time_point> PaceOpensAt(Clock::time_point at);
  void Refund();

  ResendPlan plan_;
  SendPace pace_;
  RequestPace requestPace_;
  FirstRequestWindow firsts_;
  std::vector<Target> targets_;
  std::vector<std::size_t> free_;
  std::deque<Timer> queue_;  // first requests in release order
  TimerQueue resends_;
  TimerQueue deadlines_;
  std::size_t queued_ = 0;
  std::size_t inFlight_ = 0;
  Clock::time_point budgetOpens_{};
  Clock::time_point lastSent_{};
  std::optional<Clock::time_point> blockedSince_;
  bool blocked_ = false;
};

}  // namespace zarvent::probe
