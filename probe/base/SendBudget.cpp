/*
 * Charges a send to two token buckets, one of frames and one of bytes, held in nano-units so that
 * a rate times the elapsed nanoseconds needs no division. Take first refills both by the clock,
 * then charges both or neither; Refund undoes a charge. One mutex covers the levels.
 */
#include "SendBudget.h"

#include <algorithm>

namespace zarvent::probe {
namespace {

constexpr std::int64_t kNano = 1000000000;
constexpr int kIpHeader = 20;
constexpr int kIcmpHeader = 8;
constexpr int kEthernetHeader = 14;
constexpr int kArpPacket = 28;

}  // namespace

FrameCost EchoRequestCost(int dataSize, int mtu) {
  // 2000 bytes of data make 2008 of IP payload; at an mtu of 1500 a fragment carries 1480, so the
  // cost is 2 frames and 2008 + 2 * 34 = 2076 bytes.
  const std::int64_t ipData = kIcmpHeader + std::max(dataSize, 0);
  // Every fragment but the last carries a multiple of 8 bytes.
  const std::int64_t perFragment = std::max((mtu - kIpHeader) / 8 * 8, 8);
  const std::int64_t frames = std::max<std::int64_t>((ipData + perFragment - 1) / perFragment, 1);
  return {frames, ipData + frames * (kIpHeader + kEthernetHeader)};
}

FrameCost ArpRequestCost() { return {1, kEthernetHeader + kArpPacket}; }

SendBudget::SendBudget(const SendLimits& limits, Now now)
    : now_(std::move(now)),
      frames_{limits.framesPerSecond, limits.burstFrames * kNano, limits.burstFrames * kNano},
      bytes_{limits.bytesPerSecond, limits.burstBytes * kNano, limits.burstBytes * kNano},
      filledAt_(now_()) {}

void SendBudget::Refill(Clock::time_point now) {
  if (now <= filledAt_) return;
  // Beyond a few seconds every bucket is full anyway; the cap keeps the
  // products below within 64 bits.
  const std::int64_t ns = std::min<std::int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - filledAt_).count(), 60 * kNano);
  for (Bucket* b : {&frames_, &bytes_}) b->level = std::min(b->size, b->level + b->perSecond * ns);
  filledAt_ = now;
}

// The nanoseconds until bucket holds units (already in nano-units).
std::int64_t SendBudget::Wanted(const Bucket& bucket, std::int64_t units) {
  const std::int64_t missing = std::min(units, bucket.size) - bucket.level;
  if (missing <= 0) return 0;
  // Without a rate the bucket never fills; a minute is when to ask again, not when the units will
  // be there.
  if (bucket.perSecond <= 0) return 60 * kNano;
  // Rounded up, so that the bucket holds the units at the time given: 10 missing at 3 a second is
  // 4 ns, not 3.
  return (missing + bucket.perSecond - 1) / bucket.perSecond;
}

std::optional<SendBudget::Clock::time_point> SendBudget::Take(FrameCost cost) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  Refill(now);
  const std::int64_t frames = cost.frames * kNano, bytes = cost.bytes * kNano;
  const std::int64_t wait = std::max(Wanted(frames_, frames), Wanted(bytes_, bytes));
  if (wait > 0) return now + std::chrono::nanoseconds(wait);
  frames_.level -= std::min(frames, frames_.size);
  bytes_.level -= std::min(bytes, bytes_.size);
  return std::nullopt;
}

void SendBudget::Refund(FrameCost cost) {
  std::lock_guard lock(mutex_);
  // Capped as in Take, so an oversized cost returns just what it took, and a refill since then
  // cannot push the level past the size.
  frames_.level =
      std::min(frames_.size, frames_.level + std::min(cost.frames * kNano, frames_.size));
  bytes_.level = std::min(bytes_.size, bytes_.level + std::min(cost.bytes * kNano, bytes_.size));
}

}  // namespace zarvent::probe
