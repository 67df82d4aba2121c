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

class FakeProber : public probe::EchoProber {
 public:
  // Address text -> status; every other address times out.
  std::map<std::string, int> status;
  bool reverseOrder = true;  // report the last target first
  std::vector<uint32_t> seenTargets;
  probe::EchoSettings seenSettings;

  void sweep(std::span<const uint32_t> targets, const probe::EchoSettings& settings,
             const DoneFn& done, const probe::StopSignal* stop) override {
    seenTargets.assign(targets.begin(), targets.end());
    seenSettings = settings;
    std::vector<std::size_t> order(targets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (reverseOrder) std::reverse(order.begin(), order.end());
    for (std::size_t i : order) {
      if (stop && stop->raised()) return;
      if (targets[i] == probe::kUnresolvable) {
        done(i, {11018});
        continue;
      }
      in_addr a{targets[i]};
      auto it = status.find(inet_ntoa(a));
      done(i, {it == status.end() ? 11010 : it->second});
    }
  }
};

}  // namespace zarvent::fakes
