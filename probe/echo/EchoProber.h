#pragma once
// What the scan needs from an echo implementation; a fake stands in for it in tests.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include <optional>

#include "StopSignal.h"
#include "SystemError.h"

namespace zarvent::probe {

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
};

struct EchoResult {
  int status = 0;  // IpStatus: 0 exactly when a matching reply came in time
  std::chrono::microseconds rtt{0};
  int ttl = 0;
  std::size_t dataSize = 0;
};

class EchoProber {
 public:
  using DoneFn = std::function<void(std::size_t target, const EchoResult&)>;
  virtual ~EchoProber() = default;
  // Sends one echo to every target (network byte order) with several in
  // flight, and reports each target once, in any order, on the calling
  // thread. Returns when all are reported or stop is raised; an error when a
  // local failure ended the sweep early.
  virtual std::optional<SystemError> Sweep(std::span<const uint32_t> targets,
                                           const EchoSettings& settings, const DoneFn& done,
                                           const StopSignal* stop) = 0;
};

}  // namespace zarvent::probe
