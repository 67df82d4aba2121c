#pragma once
// Echo sweeps run by zarvent-icmp-helper, for a program that holds no
// capability and may not use the unprivileged ICMP socket. Each sweep starts
// the helper, which opens its raw socket (and its packet sockets for ARP),
// gives up its capabilities, takes the addresses and settings, and answers
// one result per address. No socket or descriptor ever comes back from it.
//
// With an ARP observer set, and a helper that can ask by ARP, each sweep
// also asks the on-link targets by ARP, and every MAC that answers for one
// of them goes to the observer. Without an observer the helper sends echo
// requests only.
#include <memory>
#include <string>
#include <variant>

#include "EchoProber.h"

namespace zarvent::probe {

class HelperSweeper : public EchoProber {
 public:
  // Starts the helper once to see that it can open its socket: the error when
  // it cannot (EPERM: the helper has no cap_net_raw; ENOENT, EACCES: no
  // helper to start; ETIMEDOUT, EPROTO: it does not answer as it should).
  static std::variant<std::unique_ptr<HelperSweeper>, SystemError> Start(
      const std::string& helperPath, int answerTimeoutMs = 5000);

  // True when the helper said at the start that it can ask by ARP (it could
  // open its packet socket). A later sweep whose helper cannot gives no sightings.
  bool SeesArp() const override { return seesArp_; }

  std::optional<SystemError> Sweep(std::span<const uint32_t> targets, const EchoSettings& settings,
                                   const DoneFn& done, const StopSignal* stop) override;

 private:
  HelperSweeper(std::string path, int answerTimeoutMs, bool seesArp)
      : path_(std::move(path)), answerTimeoutMs_(answerTimeoutMs), seesArp_(seesArp) {}
  std::string path_;
  int answerTimeoutMs_;
  bool seesArp_;
};

}  // namespace zarvent::probe
