#include "HelperArpAsker.h"

#include <cerrno>
#include <vector>

#include "HelperChannel.h"
#include "HelperConversation.h"
#include "PacketArpAsker.h"

namespace zarvent::probe {

using namespace zarvent::helper;

std::variant<std::unique_ptr<HelperArpAsker>, SystemError> HelperArpAsker::Start(
    const std::string& helperPath, int answerTimeoutMs) {
  bool arp = false;
  if (auto failure = ProbeHelper(helperPath, answerTimeoutMs, arp)) return *failure;
  if (!arp) return SystemError{step::kHelperNoArp, EPERM, helperPath};
  return std::unique_ptr<HelperArpAsker>(new HelperArpAsker(helperPath, answerTimeoutMs));
}

std::optional<SystemError> HelperArpAsker::Ask(std::span<const uint32_t> targets,
                                               const ArpSweepSettings& settings, const PlanFn& plan,
                                               const SightingFn& seen, const SilentFn& silent,
                                               const StopSignal* stop) {
  // The helper finds the same links from the same tables; only the on-link
  // targets go to it, so that it is asked about nothing else.
  auto found = OnLinkTargets(targets);
  if (auto* failure = std::get_if<SystemError>(&found)) return *failure;
  std::vector<std::size_t> indexOf;  // the request's order to the targets'
  std::vector<bool> asked(targets.size(), false);
  for (const OnLinkGroup& link : std::get<std::vector<OnLinkGroup>>(found)) {
    if (indexOf.size() + link.targets.size() > kMaxSweepAddresses) break;
    for (std::size_t target : link.targets) {
      asked[target] = true;
      indexOf.push_back(target);
    }
  }
  plan(asked);
  if (indexOf.empty()) return std::nullopt;
  std::vector<uint32_t> addresses;
  addresses.reserve(indexOf.size());
  for (std::size_t target : indexOf) addresses.push_back(targets[target]);

  HelperConversation talk(path_, answerTimeoutMs_);
  if (auto failure = talk.Start(stop)) return failure;
  if (talk.stopped()) return std::nullopt;
  if (!talk.seesArp()) return talk.Abandon({step::kHelperNoArp, EPERM, path_});
  // The helper takes its ARP waits from the echo wait, as the scan did.
  EchoSettings wait;
  wait.timeoutMs = settings.resendAfterMs * 2;
  if (auto failure = talk.Send(addresses, wait, ArpMode::kArpOnly, settings.requestsPerSecond))
    return failure;
  std::vector<bool> answered(indexOf.size(), false);
  HelperEvents events;
  events.sighting = [&](std::size_t index, const MacAddress& mac) {
    answered[index] = true;
    seen(ArpSighting{indexOf[index], mac});
  };
  // The user's other sweep goes first; this one's waits stay as asked.
  events.waiting = waitObserver_;
  // The helper tells no silence one by one: whoever had not answered by its
  // end never will.
  events.ended = [&] {
    for (std::size_t i = 0; i < indexOf.size(); ++i)
      if (!answered[i] && silent) silent(indexOf[i]);
  };
  return talk.Run(events, stop);
}

}  // namespace zarvent::probe
