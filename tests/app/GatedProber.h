#pragma once
// An echo prober without a network: the addresses in `answering` answer,
// every other one times out. Gated, it reports one target per Release(), in
// host order, so a test can watch the window address by address.
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <set>
#include <string>

#include "EchoProber.h"
#include "StopSignal.h"

namespace zarvent::testing {

class GatedProber : public probe::EchoProber {
 public:
  std::set<std::string> answering;
  bool gated = false;
  std::atomic<int> sweeps{0};
  probe::EchoSettings settings;  // of the last sweep

  void Release(int targets = 1) { gate_.release(targets); }

  std::optional<probe::SystemError> Sweep(std::span<const uint32_t> targets,
                                          const probe::EchoSettings& given, const DoneFn& done,
                                          const probe::StopSignal* stop) override {
    settings = given;
    ++sweeps;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (gated) {
        while (!gate_.try_acquire_for(std::chrono::milliseconds(10)))
          if (stop && stop->raised()) return std::nullopt;
      }
      if (stop && stop->raised()) return std::nullopt;
      in_addr a{targets[i]};
      done(i, {answering.count(inet_ntoa(a)) ? 0 : 11010});
    }
    return std::nullopt;
  }

 private:
  std::counting_semaphore<4096> gate_{0};
};

}  // namespace zarvent::testing
