/*
 * Keeps one owner per descriptor, with -1 meaning none held.
 */
#include "OwnedFd.h"

#include <unistd.h>

namespace zarvent::probe {

OwnedFd::~OwnedFd() { reset(); }

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  // release() empties other first, so its destructor closes nothing.
  if (this != &other) reset(other.release());
  return *this;
}

int OwnedFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void OwnedFd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

}  // namespace zarvent::probe
