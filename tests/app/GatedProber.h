#pragma once
// An echo prober without a network: the addresses in `answering` answer,
// every other one times out. Gated, it reports one target per Release(), in
// host order, so a test can watch the window address by address. With
// seesArp, the MACs in arp answer ARP for their address, reported just before
// its verdict. With waits, it first says that it waits for another sweep, from
// a thread of its own, as a sweep's ARP side does through the helper.
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EchoProber.h"
#include "StopSignal.h"

namespace zarvent::testing {

class GatedProber : public probe::EchoProber {
 public:
  std::set<std::string> answering;
  bool gated = false;
  std::atomic<int> sweeps{0};
  probe::EchoSettings settings;  // of the last sweep
  bool seesArp = false;
  std::map<std::string, std::vector<probe::MacAddress>> arp;
  bool waits = false;
  // Set: every sweep fails with it after its targets are done.
  std::optional<probe::SystemError> failure;

  bool SeesArp() const override { return seesArp; }

  void Release(int targets = 1) { gate_.release(targets); }

  std::optional<probe::SystemError> Sweep(std::span<const uint32_t> targets,
                                          const probe::EchoSettings& given, const DoneFn& done,
                                          const probe::StopSignal* stop) override {
    settings = given;
    ++sweeps;
    if (waits && waitObserver_) std::thread([this] { waitObserver_(); }).join();
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (gated) {
        while (!gate_.try_acquire_for(std::chrono::milliseconds(10)))
          if (stop && stop->raised()) return std::nullopt;
      }
      if (stop && stop->raised()) return std::nullopt;
      in_addr a{targets[i]};
      const std::string address = inet_ntoa(a);
      if (auto seen = arp.find(address); seesArp && arpObserver_ && seen != arp.end())
        for (const probe::MacAddress& mac : seen->second) arpObserver_({i, mac});
      done(i, {answering.count(address) ? 0 : 11010});
    }
    return failure;
  }

 private:
  std::counting_semaphore<4096> gate_{0};
};

}  // namespace zarvent::testing
