#include "KernelRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>

namespace zarvent::probe {

uint64_t KernelRandom() {
  uint64_t value = 0;
  for (int tries = 0; tries < 8; ++tries) {
    if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
    if (errno != EINTR) break;
  }
  // Only a kernel without getrandom (before 3.17) gets here; the clock is
  // still better than a fixed seed.
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
         0x9e3779b97f4a7c15ULL;
}

}  // namespace zarvent::probe
