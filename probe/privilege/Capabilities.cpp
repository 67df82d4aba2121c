#include "Capabilities.h"

#include <sys/capability.h>

#include <cerrno>

namespace zarvent::probe {
namespace {

SystemError Failure(const char* step, int error) { return SystemError{step, error}; }

// 1 when the process holds some capability, 0 when none, -1 (errno) when it cannot tell.
int CompareWithEmpty() {
  cap_t none = cap_init();
  if (!none) return -1;
  int result = -1;
  if (cap_t now = cap_get_proc()) {
    result = cap_compare(now, none) == 0 ? 0 : 1;
    cap_free(now);
  }
  int error = errno;
  cap_free(none);
  errno = error;
  return result;
}

}  // namespace

std::optional<SystemError> DropAllCapabilities() {
  // Ambient capabilities would survive an exec even of a file without any; the
  // kernel clears them with the permitted set, but say so rather than rely on it.
  if (CAP_AMBIENT_SUPPORTED() && cap_reset_ambient() != 0)
    return Failure(step::kDropAmbientCapabilities, errno);
  cap_t none = cap_init();
  if (!none) return Failure(step::kDropCapabilities, errno);
  int set = cap_set_proc(none);
  int error = errno;
  cap_free(none);
  if (set != 0) return Failure(step::kDropCapabilities, error);
  int held = CompareWithEmpty();
  if (held < 0) return Failure(step::kReadCapabilities, errno);
  if (held > 0) return Failure(step::kCapabilitiesKept, EPERM);
  return std::nullopt;
}

bool HoldsAnyCapability() { return CompareWithEmpty() != 0; }

}  // namespace zarvent::probe
