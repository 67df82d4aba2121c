#include "ArpFirstSweep.h"

#include <algorithm>
#include <thread>

namespace zarvent::probe {

ArpSweepSettings ScanArpSettings(int rate, int echoWaitMs) {
  ArpSweepSettings settings;
  settings.requestsPerSecond =
      rate > 0 ? std::min(rate, kMaxArpRequestsPerSecond) : kDefaultArpRequestsPerSecond;
  const int half = std::max(echoWaitMs / 2, 1);
  settings.resendAfterMs = std::min(settings.resendAfterMs, half);
  settings.listenMs = std::min(settings.listenMs, half);
  return settings;
}

std::optional<SystemError> ArpFirstSweep(EchoSweeper& echo, ArpAsker& arp,
                                         std::span<const uint32_t> targets,
                                         const EchoSettings& echoSettings,
                                         const ArpSweepSettings& arpSettings,
                                         const EchoProber::DoneFn& done,
                                         const EchoProber::ArpFn& sighted, const StopSignal* stop) {
  EchoGate gate;
  if (gate.failed()) return echo.Sweep(targets, echoSettings, done, stop);
  // The echo sweep ends on stop; the ARP side must end with it.
  StopSignal arpStop;
  if (arpStop.failure()) return echo.Sweep(targets, echoSettings, done, stop);
  std::optional<SystemError> arpFailure;
  std::thread asking([&] {
    bool planned = false;
    arpFailure = arp.Ask(
        targets, arpSettings,
        [&](const std::vector<bool>& asked) {
          planned = true;
          for (std::size_t i = 0; i < asked.size(); ++i)
            if (!asked[i]) gate.Release(i);
        },
        [&](const ArpSighting& seen) {
          gate.Sight(seen);
          gate.Release(seen.target);
        },
        [&](std::size_t target) { gate.Settle(target); }, &arpStop);
    // Not asked after all (no tables, a link that went down): the echo
    // requests decide for the rest, as they would without ARP.
    gate.Close(!planned || arpFailure.has_value());
  });
  auto failure = echo.Sweep(targets, echoSettings, done, stop, &gate, sighted);
  arpStop.raise();
  asking.join();
  // The user's earlier sweep held the ARP side back for its whole wait: the
  // scan says so, as a sweep through the helper would, rather than pass for
  // one that asked by ARP.
  if (!failure && arpFailure && arpFailure->step == step::kHelperTurnWait) return arpFailure;
  return failure;
}

}  // namespace zarvent::probe
