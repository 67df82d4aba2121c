/*
 * Moves each target from Held through Queued and InFlight to Done, with a queue of first requests
 * and two heaps of timers, for resends and deadlines. Next picks a request without removing it;
 * Sent or GiveUp takes it off, while Blocked leaves it for another try. Timers are not searched
 * for when a target moves on: they become void and are dropped once they reach the head. Expired
 * ends overdue targets, and NextWake works out when there is something to do again.
 */
#include "SendScheduler.h"

#include <algorithm>

namespace zarvent::probe {
namespace {

// A raw socket over its send limit does not report POLLOUT reliably, so a
// blocked send is retried after a short while in any case.
constexpr auto kBlockedRetry = std::chrono::milliseconds(1);

}  // namespace

SendScheduler::SendScheduler(std::size_t targets, const ResendPlan& plan, const SendPace& pace)
    : plan_(plan),
      pace_(pace),
      requestPace_(pace.requestsPerSecond),
      firsts_(pace.firstsPerWindow, pace.windowMs),
      targets_(targets) {
  // Both are clamped at zero; for resends this keeps resends + 1, the divisor in ResendTime, at 1
  // or more.
  plan_.wait = std::max(plan_.wait, ResendPlan::Duration::zero());
  plan_.resends = std::max(plan_.resends, 0);
}

std::size_t SendScheduler::Add() {
  if (free_.empty()) {
    targets_.emplace_back();
    return targets_.size() - 1;
  }
  const std::size_t target = free_.back();
  free_.pop_back();
  // The slot's generation outlives the reset; starting again at 0 could bring timers of an earlier
  // target back to life.
  const uint32_t generation = targets_[target].generation;
  targets_[target] = Target{};
  targets_[target].generation = generation;
  return target;
}

void SendScheduler::Remove(std::size_t target) {
  Target& t = targets_[target];
  Leave(t);
  t.phase = Phase::Done;
  ++t.generation;
  // Once per target: a slot listed twice here would be given to two targets.
  free_.push_back(target);
}

void SendScheduler::Release(std::size_t target) {
  Target& t = targets_[target];
  // A freed slot is Done, so ReleaseAll passes over it, and a second release does not queue a
  // target twice.
  if (t.phase != Phase::Held) return;
  t.phase = Phase::Queued;
  ++queued_;
  queue_.push_back({{}, target, t.generation});
}

void SendScheduler::ReleaseAll() {
  for (std::size_t i = 0; i < targets_.size(); ++i) Release(i);
}

void SendScheduler::Leave(Target& t) {
  if (t.phase == Phase::Queued) --queued_;
  if (t.phase == Phase::InFlight) --inFlight_;
}

void SendScheduler::Done(std::size_t target) {
  Target& t = targets_[target];
  if (t.phase == Phase::Done) return;
  Leave(t);
  t.phase = Phase::Done;
}

bool SendScheduler::Live(const Timer& timer, Phase phase) const {
  const Target& t = targets_[timer.target];
  return t.generation == timer.generation && t.phase == phase;
}

void SendScheduler::DropVoid(TimerQueue& queue, Phase phase) {
  while (!queue.empty() && !Live(queue.top(), phase)) queue.pop();
}

void SendScheduler::DropVoidQueued() {
  while (!queue_.empty() && !Live(queue_.front(), Phase::Queued)) queue_.pop_front();
}

SendScheduler::Clock::time_point SendScheduler::ResendTime(const Target& t, int k) const {
  if (plan_.resendEvery) return t.first + *plan_.resendEvery * k;
  // A wait of 900 ms with 2 resends puts them 300 and 600 ms after the first request.
  return t.first + plan_.wait * k / (plan_.resends + 1);
}

void SendScheduler::ArmDeadline(std::size_t target, Clock::time_point at) {
  Target& t = targets_[target];
  t.deadline = at;
  deadlines_.push({at, target, t.generation});
}

std::optional<SendScheduler::Send> SendScheduler::Next(Clock::time_point now) {
  blocked_ = false;
  DropVoid(resends_, Phase::InFlight);
  Send send;
  // A due resend that the pace or the budget refuses ends the call; no first request is tried in
  // its place.
  send.resend = !resends_.empty() && resends_.top().at <= now;
  if (send.resend) {
    send.target = resends_.top().target;
  } else {
    DropVoidQueued();
    if (queue_.empty()) return std::nullopt;
    if (pace_.maxInFlight > 0 && inFlight_ >= static_cast<std::size_t>(pace_.maxInFlight))
      return std::nullopt;
    if (firsts_.OpensAt(now)) return std::nullopt;
    send.target = queue_.front().target;
  }
  if (TakePace(now)) return std::nullopt;
  if (pace_.budget) {
    if (auto opens = pace_.budget->Take(pace_.cost)) {
      budgetOpens_ = *opens;
      // The pace was charged before the budget refused, so its place goes back. budgetOpens_ stays
      // for NextWake, which could otherwise wake before the budget can pay.
      RefundPace();
      return std::nullopt;
    }
  }
  return send;
}

// The place is taken when the request is handed out, not when it has gone:
// a shared pace must never give one place to two senders.
std::optional<SendScheduler::Clock::time_point> SendScheduler::TakePace(Clock::time_point now) {
  if (pace_.sharedPace) return pace_.sharedPace->Take(now);
  if (auto opens = requestPace_.OpensAt(now)) return opens;
  requestPace_.Sent(now);
  return std::nullopt;
}

void SendScheduler::RefundPace() {
  if (pace_.sharedPace)
    pace_.sharedPace->Refund();
  else
    requestPace_.Unsent();
}

std::optional<SendScheduler::Clock::time_point> SendScheduler::PaceOpensAt(Clock::time_point at) {
  return pace_.sharedPace ? pace_.sharedPace->OpensAt(at) : requestPace_.OpensAt(at);
}

void SendScheduler::Refund() {
  RefundPace();
  if (pace_.budget) pace_.budget->Refund(pace_.cost);
}

void SendScheduler::Sent(const Send& send, Clock::time_point now) {
  blockedSince_.reset();
  blocked_ = false;
  Target& t = targets_[send.target];
  ++t.sent;
  t.last = now;
  lastSent_ = now;
  if (send.resend) {
    // Pops the head that Next chose, so send must be its latest answer.
    resends_.pop();
    --t.resendsLeft;
    if (plan_.fromLast && t.resendsLeft == 0) ArmDeadline(send.target, now + plan_.wait);
    return;
  }
  queue_.pop_front();
  --queued_;
  ++inFlight_;
  t.phase = Phase::InFlight;
  t.first = now;
  firsts_.Sent(now);
  t.resendsLeft = plan_.resends;
  for (int k = 1; k <= plan_.resends; ++k)
    resends_.push({ResendTime(t, k), send.target, t.generation});
  // Under fromLast with resends planned, the deadline is armed only when the last of them goes or
  // is given up.
  if (!plan_.fromLast || plan_.resends == 0) ArmDeadline(send.target, now + plan_.wait);
}

bool SendScheduler::Blocked(const Send&, Clock::time_point now, bool queueFull) {
  Refund();
  blocked_ = true;
  if (!queueFull) return true;
  // Kept from the first refusal of a run, not the latest; Sent or GiveUp ends the run.
  if (!blockedSince_) blockedSince_ = now;
  return now - *blockedSince_ < pace_.maxBlocked;
}

void SendScheduler::GiveUp(const Send& send) {
  Refund();
  blockedSince_.reset();
  blocked_ = false;
  Target& t = targets_[send.target];
  if (send.resend) {
    resends_.pop();
    --t.resendsLeft;
    // Counted from the last request that really went, so it may already have passed, and the next
    // call of Expired then ends the target.
    if (plan_.fromLast && t.resendsLeft == 0) ArmDeadline(send.target, t.last + plan_.wait);
    return;
  }
  queue_.pop_front();
  Done(send.target);
}

std::vector<std::size_t> SendScheduler::Expired(Clock::time_point now) {
  std::vector<std::size_t> out;
  while (!deadlines_.empty() && deadlines_.top().at <= now) {
    const Timer timer = deadlines_.top();
    deadlines_.pop();
    if (!Live(timer, Phase::InFlight) || targets_[timer.target].deadline != timer.at) continue;
    Done(timer.target);
    out.push_back(timer.target);
  }
  return out;
}

std::optional<SendScheduler::Clock::time_point> SendScheduler::NextWake(Clock::time_point now) {
  std::optional<Clock::time_point> wake;
  auto earlier = [&](Clock::time_point at) {
    if (!wake || at < *wake) wake = at;
  };
  DropVoid(deadlines_, Phase::InFlight);
  if (!deadlines_.empty()) earlier(deadlines_.top().at);
  // The next request: a resend at its time, a first one when the window
  // and the cap let it; either when the pace and the budget do as well.
  std::optional<Clock::time_point> due;
  DropVoid(resends_, Phase::InFlight);
  if (!resends_.empty()) due = resends_.top().at;
  DropVoidQueued();
  // At the cap a first request gives no wake time of its own: room comes with a verdict or a
  // deadline.
  const bool capped =
      pace_.maxInFlight > 0 && inFlight_ >= static_cast<std::size_t>(pace_.maxInFlight);
  if (!queue_.empty() && !capped) {
    const Clock::time_point at = firsts_.OpensAt(now).value_or(now);
    if (!due || at < *due) due = at;
  }
  // A full send queue is tried again shortly, whatever else is due.
  if (blocked_) due = due ? std::max(*due, now + kBlockedRetry) : now + kBlockedRetry;
  // All three must allow the request, so the latest counts: due at 100 ms, budget at 130 and pace
  // at 120 give 130. A budgetOpens_ already passed changes nothing.
  if (due) earlier(std::max({*due, budgetOpens_, PaceOpensAt(*due).value_or(*due)}));
  return wake;
}

}  // namespace zarvent::probe
