#pragma once
// ARP through the installed helper, for a program that sends its echo
// requests on the datagram socket itself: each Ask starts the helper with an
// ARP-only request, and every MAC that answers comes back as it arrives. No
// descriptor comes back from the helper.
#include <memory>
#include <string>
#include <variant>

#include "ArpAsker.h"

namespace zarvent::probe {

class HelperArpAsker : public ArpAsker {
 public:
  // Starts the helper once: an error when it cannot run or cannot ask by ARP.
  static std::variant<std::unique_ptr<HelperArpAsker>, SystemError> Start(
      const std::string& helperPath, int answerTimeoutMs = 5000);

  // The targets it asks are those the routing table puts on an Ethernet
  // link, as the helper finds them. The helper tells no silence, so the
  // silent ones are reported together once its sweep has ended; a helper
  // that waits for the same user's earlier sweep goes to the wait observer.
  std::optional<SystemError> Ask(std::span<const uint32_t> targets,
                                 const ArpSweepSettings& settings, const PlanFn& plan,
                                 const SightingFn& seen, const SilentFn& silent,
                                 const StopSignal* stop) override;

 private:
  HelperArpAsker(std::string path, int answerTimeoutMs)
      : path_(std::move(path)), answerTimeoutMs_(answerTimeoutMs) {}
  std::string path_;
  int answerTimeoutMs_;
};

}  // namespace zarvent::probe
