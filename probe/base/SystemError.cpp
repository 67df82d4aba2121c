#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace zarvent::probe {

std::string SystemError::Message() const {
  if (err == 0) return what;
  return what + ": " + std::strerror(err);
}

SystemError LastSystemError(std::string what) {
  int err = errno;
  return SystemError{std::move(what), err};
}

}  // namespace zarvent::probe
