#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace zarvent::probe {

std::string SystemError::Message() const {
  std::string text = step;
  if (!subject.empty()) text += " " + subject;
  if (!detail.empty()) text += " [" + detail + "]";
  if (err == 0) return text;
  return text + ": " + std::strerror(err);
}

bool SystemError::IsShortage() const {
  // EAGAIN is what fork, posix_spawn and pthread_create give at the limit of
  // processes or threads.
  return err == EMFILE || err == ENFILE || err == ENOMEM || err == ENOBUFS || err == EAGAIN;
}

bool SystemError::IsMissingPermission() const {
  return err == EPERM || err == EACCES || err == ENOENT;
}

SystemError LastSystemError(std::string step, std::string subject) {
  int err = errno;
  return SystemError{std::move(step), err, std::move(subject)};
}

}  // namespace zarvent::probe
