#pragma once
// Who asks the on-link targets of a scan by ARP: the program's own packet
// sockets (opened while it may, as root) or the installed helper's. A scan
// asks by ARP first and sends echo requests only to the on-link addresses
// that answered (ArpFirstSweep).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ArpSweeper.h"
#include "EchoProber.h"
#include "StopSignal.h"
#include "SystemError.h"

namespace zarvent::probe {

class ArpAsker {
 public:
  // Once, before the first request: which targets will be asked (those on
  // an Ethernet link that can be a host there, each address once).
  using PlanFn = std::function<void(const std::vector<bool>& asked)>;
  using SightingFn = std::function<void(const ArpSighting&)>;
  using SilentFn = std::function<void(std::size_t target)>;
  using WaitFn = std::function<void()>;
  virtual ~ArpAsker() = default;

  // Called from the asking thread when an Ask must wait long before it
  // starts, for another sweep of the same user (only the helper's asking
  // ever waits so); null: nobody is told.
  void SetWaitObserver(WaitFn observer) { waitObserver_ = std::move(observer); }

  // Asks the targets (network byte order) as settings pace it. seen gets each
  // distinct MAC that answered for a target, silent each asked target that
  // never answered; both from any thread of the asker, possibly at once.
  // An error when it could not ask (plan may not have been called then).
  virtual std::optional<SystemError> Ask(std::span<const uint32_t> targets,
                                         const ArpSweepSettings& settings, const PlanFn& plan,
                                         const SightingFn& seen, const SilentFn& silent,
                                         const StopSignal* stop) = 0;

 protected:
  WaitFn waitObserver_;
};

}  // namespace zarvent::probe
