/*
 * Makes a non-blocking recvmsg call without a control buffer, repeats it only on EINTR, and saves
 * errno at once; with nothing queued, error is EAGAIN.
 */
#include "ControlFreeReceive.h"

#include <sys/socket.h>

#include <cerrno>

namespace zarvent::helper {

ReceivedMessage ReceiveWithoutControl(int fd, void* buffer, std::size_t size) {
  iovec data{buffer, size};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  ReceivedMessage received;
  do {
    received.size = recvmsg(fd, &message, MSG_DONTWAIT);
  } while (received.size < 0 && errno == EINTR);
  if (received.size < 0) received.error = errno;
  received.flags = message.msg_flags;
  return received;
}

}  // namespace zarvent::helper
