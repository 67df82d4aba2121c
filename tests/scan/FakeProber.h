#pragma once
// An echo prober that answers from a table, in an order the test chooses.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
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
  std::map<std::string, int> ttl;  // dotted address -> the answer's TTL; 0 elsewhere
  bool reverseOrder = true;        // report the last target first
  std::chrono::milliseconds firstVerdictAfter{0};  // as a real wait would take
  std::optional<probe::SystemError> failure;       // returned at once, before any report
  std::vector<uint32_t> seenTargets;
  probe::EchoSettings seenSettings;
  // With seesArp: dotted address -> MACs whose ARP replies are reported just
  // before the address's verdict (arpBefore) or just after it (arpAfter).
  bool seesArp = false;
  std::map<std::string, std::vector<probe::MacAddress>> arpBefore, arpAfter;
  // Runs between an address's arpBefore sightings and its verdict.
  std::function<void(const std::string& dotted)> beforeVerdict;

  bool SeesArp() const override { return seesArp; }

  std::optional<probe::SystemError> Sweep(std::span<const uint32_t> targets,
                                          const probe::EchoSettings& settings, const DoneFn& done,
                                          const probe::StopSignal* stop) override {
    seenTargets.assign(targets.begin(), targets.end());
    seenSettings = settings;
    std::vector<std::size_t> order(targets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (reverseOrder) std::reverse(order.begin(), order.end());
    std::this_thread::sleep_for(firstVerdictAfter);
    for (std::size_t i : order) {
      if (stop && stop->raised()) return std::nullopt;
      if (failure) return failure;
      const std::string dotted = Dotted(targets[i]);
      Sight(arpBefore, dotted, i);
      if (beforeVerdict) beforeVerdict(dotted);
      auto it = status.find(dotted);
      const auto hops = ttl.find(dotted);
      done(i, {it == status.end() ? 11010 : it->second, {}, hops == ttl.end() ? 0 : hops->second});
      Sight(arpAfter, dotted, i);
    }
    return std::nullopt;
  }

 private:
  void Sight(const std::map<std::string, std::vector<probe::MacAddress>>& from,
             const std::string& dotted, std::size_t i) const {
    auto it = from.find(dotted);
    if (!seesArp || !arpObserver_ || it == from.end()) return;
    for (const probe::MacAddress& mac : it->second) arpObserver_({i, mac});
  }
};

}  // namespace zarvent::fakes
