#pragma once
// Targets let into an echo sweep over time, from other threads: a gated
// sweep sends to a target only once it is released, and reports a target
// that is settled instead as unanswered, without a request. ARP sightings
// pass through the gate too, so that the sweep's thread reports them, each
// before the verdict of its target when it came before its release.
#include <cstddef>
#include <mutex>
#include <vector>

#include "EchoProber.h"
#include "OwnedFd.h"

namespace zarvent::probe {

class EchoGate {
 public:
  struct Event {
    enum class Kind { kRelease, kSettle, kSighting, kClose } kind;
    std::size_t target = 0;
    MacAddress mac{};
  };

  // An eventfd; failed() when it could not be made.
  EchoGate();
  bool failed() const { return !wake_.valid(); }
  // Readable whenever Take() has something.
  int fd() const { return wake_.fd(); }

  // Each may be called from any thread. A target released or settled once
  // stays so; later calls for it are ignored by the sweep.
  void Release(std::size_t target) { Push({Event::Kind::kRelease, target, {}}); }
  void Settle(std::size_t target) { Push({Event::Kind::kSettle, target, {}}); }
  void Sight(const ArpSighting& seen) { Push({Event::Kind::kSighting, seen.target, seen.mac}); }
  // Nothing comes after this: targets neither released nor settled are
  // released when releaseRest, else settled.
  void Close(bool releaseRest) {
    Push({Event::Kind::kClose, releaseRest ? std::size_t{1} : std::size_t{0}, {}});
  }

  // What came since the last call, in order.
  std::vector<Event> Take();

 private:
  void Push(const Event& event);
  std::mutex mutex_;
  std::vector<Event> events_;
  OwnedFd wake_;
};

}  // namespace zarvent::probe
