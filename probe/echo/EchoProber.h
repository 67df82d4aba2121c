#pragma once
// What the scan needs from an echo implementation; a fake stands in for it in tests.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include <optional>

#include "MacAddress.h"
#include "StopSignal.h"
#include "SystemError.h"

namespace zarvent::probe {

// ARP requests a second of a scan that asks by ARP first: a flat /16, two
// requests per address, in about 35 s; a /24 in well under a tenth of a
// second. A broadcast is a 60-byte frame: 4000 a second are under 2 Mbit/s,
// a fraction of any wired link or Wi-Fi, and every host reads each one (a
// tiny cost at that rate, which arp-scan's 500 a second shares).
inline constexpr int kDefaultArpRequestsPerSecond = 4000;
// The most ARP requests a second one sweep sends over all its links together,
// whatever it is asked (60-byte broadcasts: under 5 Mbit/s).
inline constexpr int kMaxArpRequestsPerSecond = 10000;

struct EchoSettings {
  int size = 56;      // data bytes
  int timeoutMs = 1;  // the wait for an answer, from a target's first request
  int ttl = 64;       // low 8 bits are sent
  int flags = 0;      // IP flags byte; 2 = don't fragment
  int retries = 0;    // resends to a silent target, spread evenly over the wait
  // Targets awaiting their verdict at once; 0: no limit. Each unanswered
  // request to an address on the link holds an entry of the kernel's
  // neighbour table until the wait ends.
  int maxInFlight = 0;
  // At most this many first requests within any window of
  // firstRequestWindowMs; 0: no limit. A request to an address whose
  // neighbour is not known yet holds an entry of a kernel neighbour table
  // (ours on the link, a router's behind it) until ARP gives up, however long
  // we wait for the answer.
  int maxFirstRequestsPerWindow = 0;
  int firstRequestWindowMs = 0;
  // For a prober that asks the on-link targets by ARP first: its requests a
  // second (each target's second one too); 0: its default.
  int arpRequestsPerSecond = 0;
};

struct EchoResult {
  int status = 0;  // IpStatus: 0 exactly when a matching reply came in time
  std::chrono::microseconds rtt{0};
  int ttl = 0;
  std::size_t dataSize = 0;
};

// An ARP reply to one of this sweep's own ARP requests: the target's address
// is in use by the device with that MAC, whether or not it answers echo.
struct ArpSighting {
  std::size_t target = 0;  // index into the swept targets
  MacAddress mac{};
};

class EchoProber {
 public:
  using DoneFn = std::function<void(std::size_t target, const EchoResult&)>;
  using ArpFn = std::function<void(const ArpSighting&)>;
  using WaitFn = std::function<void()>;
  virtual ~EchoProber() = default;

  // True when this prober asks the on-link targets of a sweep by ARP first
  // and reports the replies (with its own packet sockets as root, or through
  // the privileged helper); echo requests then go only to the on-link
  // targets that answered ARP, and to the others. Each
  // distinct MAC of a target is reported once, on the calling thread, and a
  // sighting that arrives before the target's echo verdict is reported
  // before it. Without this, presence must come from elsewhere (the kernel's
  // neighbour table).
  virtual bool SeesArp() const { return false; }
  // Where sightings go during the next sweeps; null: nowhere.
  void SetArpObserver(ArpFn observer) { arpObserver_ = std::move(observer); }
  // Called during a sweep (on the sweeping thread, or on its ARP side's
  // where ARP goes first) when it must wait long before it starts, for
  // another sweep of the same user (only the helper's sweeps and ARP asking
  // ever wait so); null: nobody is told.
  void SetWaitObserver(WaitFn observer) { waitObserver_ = std::move(observer); }

  // Sends one echo to every target (network byte order) with several in
  // flight, and reports each target once, in any order, on the calling
  // thread. Returns when all are reported or stop is raised; an error when a
  // local failure ended the sweep early.
  virtual std::optional<SystemError> Sweep(std::span<const uint32_t> targets,
                                           const EchoSettings& settings, const DoneFn& done,
                                           const StopSignal* stop) = 0;

 protected:
  ArpFn arpObserver_;
  WaitFn waitObserver_;
};

}  // namespace zarvent::probe
