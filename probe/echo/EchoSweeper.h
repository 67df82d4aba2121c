#pragma once
// The one echo implementation: a sweep over an ICMP socket, several requests in
// flight, each with its own deadline, replies matched through a ProbeTable.
#include <mutex>
#include <random>

#include "EchoGate.h"
#include "EchoProber.h"
#include "IcmpChannel.h"
#include "SendBudget.h"

namespace zarvent::probe {

class EchoSweeper : public EchoProber {
 public:
  // budget: a ceiling on what the sweeps send, shared with other senders;
  // null for none (the programs' own sockets).
  explicit EchoSweeper(IcmpChannel& channel, SendBudget* budget = nullptr);
  std::optional<SystemError> Sweep(std::span<const uint32_t> targets, const EchoSettings& settings,
                                   const DoneFn& done, const StopSignal* stop) override;
  // The same, sending only to the targets that gate releases, as it
  // releases them; sightings through the gate go to sighted on this thread.
  // Returns once every target is reported and the gate is closed.
  std::optional<SystemError> Sweep(std::span<const uint32_t> targets, const EchoSettings& settings,
                                   const DoneFn& done, const StopSignal* stop, EchoGate* gate,
                                   const ArpFn& sighted);

 private:
  IcmpChannel& channel_;
  SendBudget* budget_;
  std::mutex mutex_;  // one sweep at a time per socket
  std::mt19937 random_;
};

}  // namespace zarvent::probe
