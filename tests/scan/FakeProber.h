#pragma once
// An echo prober that answers from a table, in an order the test chooses.
#include <arpa/inet.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "EchoProber.h"

namespace zarvent::fakes {

inline std::string Dotted(uint32_t ip) {
  in_addr a{ip};
  return inet_ntoa(a);
}

class FakeProber : public probe::EchoProber {
 public:
  // Dotted address -> status; every other address times out.
  std::map<std::string, int> status;
  bool reverseOrder = true;                   // report the last target first
  std::optional<probe::SystemError> failure;  // returned at once, before any report
  std::vector<uint32_t> seenTargets;
  probe::EchoSettings seenSettings;

  std::optional<probe::SystemError> Sweep(std::span<const uint32_t> targets,
                                          const probe::EchoSettings& settings, const DoneFn& done,
                                          const probe::StopSignal* stop) override {
    seenTargets.assign(targets.begin(), targets.end());
    seenSettings = settings;
    std::vector<std::size_t> order(targets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (reverseOrder) std::reverse(order.begin(), order.end());
    for (std::size_t i : order) {
      if (stop && stop->raised()) return std::nullopt;
      if (failure) return failure;
      auto it = status.find(Dotted(targets[i]));
      done(i, {it == status.end() ? 11010 : it->second});
    }
    return std::nullopt;
  }
};

}  // namespace zarvent::fakes
