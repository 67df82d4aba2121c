#pragma once
// A ceiling on the rate of everything one process sends, counted both in
// frames and in bytes on the wire: a token bucket for each, shared by every
// thread that sends. The privileged helper gives one to its echo and ARP
// sweeps, so that no request, however large its data or however many its
// resends, makes it send faster than a scan at the defaults needs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace zarvent::probe {

// What one send puts on the wire: its frames and their bytes, Ethernet
// header included (as a packet socket on the link reads them; no padding,
// no checksum).
struct FrameCost {
  std::int64_t frames = 0;
  std::int64_t bytes = 0;
};

inline constexpr int kEthernetMtu = 1500;

// An echo request with dataSize bytes of data over IPv4 on Ethernet with
// mtu: one frame per IP fragment, each with its own IP and Ethernet header.
FrameCost EchoRequestCost(int dataSize, int mtu = kEthernetMtu);
// An ARP request on Ethernet.
FrameCost ArpRequestCost();

struct SendLimits {
  std::int64_t framesPerSecond = 0;
  std::int64_t bytesPerSecond = 0;
  // What may go at once after a quiet while: the buckets' sizes.
  std::int64_t burstFrames = 0;
  std::int64_t burstBytes = 0;
};

class SendBudget {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // Starts full. now: the clock (a fake one in tests).
  explicit SendBudget(const SendLimits& limits, Now now = Clock::now);

  // Takes cost when both buckets hold it and gives nothing back; else takes
  // nothing and gives the time at which they will. A cost larger than a
  // bucket waits for a full one.
  std::optional<Clock::time_point> Take(FrameCost cost);
  // Gives back what Take took for a send that did not go out.
  void Refund(FrameCost cost);

 private:
  struct Bucket {
    std::int64_t perSecond;
    std::int64_t size;  // in nano-units: one frame or byte is 1e9
    std::int64_t level;
  };
  void Refill(Clock::time_point now);
  static std::int64_t Wanted(const Bucket& bucket, std::int64_t units);

  std::mutex mutex_;
  Now now_;
  Bucket frames_;
  Bucket bytes_;
  Clock::time_point filledAt_;
};

}  // namespace zarvent::probe
