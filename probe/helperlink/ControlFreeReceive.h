#pragma once
// How the helper and its client read each other's messages: never with room
// for control data, so a descriptor sent along is never installed in the
// reader (the kernel closes it and flags the message with MSG_CTRUNC).
#include <sys/types.h>

#include <cstddef>

namespace zarvent::helper {

struct ReceivedMessage {
  ssize_t size = -1;  // as recvmsg: -1 on failure, 0 at the stream's end
  int flags = 0;      // the message's flags (MSG_CTRUNC, MSG_TRUNC)
  int error = 0;      // errno when size is -1
};

// One message without waiting (MSG_DONTWAIT), retried when a signal breaks in.
ReceivedMessage ReceiveWithoutControl(int fd, void* buffer, std::size_t size);

}  // namespace zarvent::helper
