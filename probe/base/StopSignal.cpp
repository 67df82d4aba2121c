/*
 * Pairs a stop flag with an eventfd that wakes a waiting poll.
 */
#include "StopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zarvent::probe {

StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_.valid()) failure_ = LastSystemError("eventfd");
}

void StopSignal::raise() {
  // The flag goes first, so a thread woken by the descriptor finds it set.
  raised_.store(true, std::memory_order_release);
  if (fd_.valid()) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd_.fd(), &one, sizeof one);
  }
}

}  // namespace zarvent::probe
