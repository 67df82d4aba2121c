/*
 * Queues events under a mutex and raises an eventfd, so that a polling thread wakes and takes the
 * whole batch.
 */
#include "EchoGate.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace zarvent::probe {

EchoGate::EchoGate() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void EchoGate::Push(const Event& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_.fd(), &one, sizeof one);
}

std::vector<EchoGate::Event> EchoGate::Take() {
  uint64_t count;
  // Cleared before the swap: afterwards, it could swallow the wake of an event pushed in between.
  [[maybe_unused]] ssize_t n = read(wake_.fd(), &count, sizeof count);
  std::lock_guard lock(mutex_);
  std::vector<Event> taken;
  taken.swap(events_);
  return taken;
}

}  // namespace zarvent::probe
