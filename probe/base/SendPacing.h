#pragma once
// What the echo and ARP sweeps share about pacing their sends and sleeping
// between them. Header-only: the helper compiles the sweeps from source.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace zarvent::probe {

// At most maxFirsts first requests within any window of windowMs; maxFirsts
// of 0 or less: no limit.
class FirstRequestWindow {
 public:
  using Clock = std::chrono::steady_clock;

  FirstRequestWindow(int maxFirsts, int windowMs)
      : maxFirsts_(maxFirsts), window_(std::max(windowMs, 0)) {}

  // When the window already holds its share of first requests: the time the
  // oldest of them leaves it. Nothing while another may go now.
  std::optional<Clock::time_point> OpensAt(Clock::time_point now) {
    if (maxFirsts_ <= 0) return std::nullopt;
    while (!recent_.empty() && recent_.front() + window_ <= now) recent_.pop_front();
    if (recent_.size() < static_cast<std::size_t>(maxFirsts_)) return std::nullopt;
    return recent_.front() + window_;
  }

  void Sent(Clock::time_point at) {
    if (maxFirsts_ > 0) recent_.push_back(at);
  }

 private:
  int maxFirsts_;
  std::chrono::milliseconds window_;
  std::deque<Clock::time_point> recent_;  // first requests inside the window
};

// At most perSecond requests a second on average. After a pause up to a burst
// may go at once: a tenth of a second's worth, never more than 256 (a /24,
// which the kernel itself would ask about at once for a ping sweep of it), so
// a small range is asked at once and a large one at the rate. 0: no limit.
class RequestPace {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RequestPace(int perSecond)
      : interval_(perSecond > 0 ? std::chrono::nanoseconds(1'000'000'000 / perSecond)
                                : Clock::duration::zero()),
        burst_(std::clamp(perSecond / 10, 1, kMaxBurst)) {}

  // When the next request may go; nothing when it may go now.
  std::optional<Clock::time_point> OpensAt(Clock::time_point now) const {
    if (interval_ == Clock::duration::zero() || now >= next_) return std::nullopt;
    return next_;
  }
  void Sent(Clock::time_point now) {
    if (interval_ == Clock::duration::zero()) return;
    // next_ runs ahead of now by one interval per request sent at once, and
    // falls back with time to at most the burst behind it.
    next_ = std::max(next_, now - interval_ * (burst_ - 1)) + interval_;
  }
  // A request counted by Sent did not go after all: its place is free again.
  void Unsent() { next_ -= interval_; }
  int Burst() const { return burst_; }

  static constexpr int kMaxBurst = 256;

 private:
  Clock::duration interval_;
  int burst_;
  Clock::time_point next_{};
};

// A RequestPace that several senders share, each on a thread of its own
// (the ARP sweeps of every link of a sweep): a place one takes is gone for
// the others, so together they keep to its rate and its burst.
class SharedRequestPace {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SharedRequestPace(int perSecond) : pace_(perSecond) {}

  // Takes a request's place when one is free at now; else nothing is taken,
  // and the time one will be.
  std::optional<Clock::time_point> Take(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (auto opens = pace_.OpensAt(now)) return opens;
    pace_.Sent(now);
    return std::nullopt;
  }
  // Gives back a place taken for a request that did not go.
  void Refund() {
    std::lock_guard lock(mutex_);
    pace_.Unsent();
  }
  std::optional<Clock::time_point> OpensAt(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return pace_.OpensAt(now);
  }
  int Burst() const { return pace_.Burst(); }

 private:
  std::mutex mutex_;
  RequestPace pace_;
};

// A send that failed only because the socket's queue is full, and may go later.
inline bool IsSendQueueFull(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == ENOBUFS;
}

// The ppoll timeout that wakes at wake (at once when it has passed); nothing,
// to wait without a limit, when there is no wake time.
inline std::optional<timespec> PpollTimeout(
    std::optional<std::chrono::steady_clock::time_point> wake) {
  if (!wake) return std::nullopt;
  const auto left = std::max(*wake - std::chrono::steady_clock::now(),
                             std::chrono::steady_clock::duration::zero());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace zarvent::probe
