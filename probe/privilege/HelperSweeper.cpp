/*
 * Sweeps a target list of any length by running one helper after another, each on its own slice of
 * the list. Start only probes a helper and keeps whether it can ask by ARP; Sweep starts a new
 * HelperConversation for each slice. Results reach the caller as they come, so a failure or stop
 * in a later slice leaves the earlier ones delivered.
 */
#include "HelperSweeper.h"

#include <algorithm>
#include <vector>

#include "HelperChannel.h"
#include "HelperConversation.h"

namespace zarvent::probe {

using namespace zarvent::helper;

std::variant<std::unique_ptr<HelperSweeper>, SystemError> HelperSweeper::Start(
    const std::string& helperPath, int answerTimeoutMs) {
  bool arp = false;
  if (auto failure = ProbeHelper(helperPath, answerTimeoutMs, arp)) return *failure;
  return std::unique_ptr<HelperSweeper>(new HelperSweeper(helperPath, answerTimeoutMs, arp));
}

std::optional<SystemError> HelperSweeper::Sweep(std::span<const uint32_t> targets,
                                                const EchoSettings& settings, const DoneFn& done,
                                                const StopSignal* stop) {
  // A helper takes at most kMaxSweepAddresses; a longer list goes in turns.
  for (std::size_t first = 0; first < targets.size(); first += kMaxSweepAddresses) {
    const std::size_t count = std::min<std::size_t>(kMaxSweepAddresses, targets.size() - first);
    HelperConversation talk(path_, answerTimeoutMs_);
    if (auto failure = talk.Start(stop)) return failure;
    // A stopped sweep returns no error, just like a finished one, so the caller must look at its
    // own stop signal to tell them apart.
    if (talk.stopped()) return std::nullopt;
    // ARP (first) only for an observer, and only from a helper that can.
    const ArpMode mode =
        seesArp_ && arpObserver_ && talk.seesArp() ? ArpMode::kArpFirst : ArpMode::kNone;
    if (auto failure =
            talk.Send(targets.subspan(first, count), settings, mode, settings.arpRequestsPerSecond))
      return failure;
    HelperEvents events;
    events.result = [&](std::size_t index, const EchoResult& result) {
      // index counts within this slice. If the limit were 1000, index 5 of the second slice would
      // be target 1000 + 5 = 1005.
      done(first + index, result);
    };
    events.sighting = [&](std::size_t index, const MacAddress& mac) {
      arpObserver_(ArpSighting{first + index, mac});
    };
    events.waiting = waitObserver_;
    if (auto failure = talk.Run(events, stop)) return failure;
    if (talk.stopped()) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zarvent::probe
