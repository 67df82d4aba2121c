#pragma once
// A raw ICMP socket from zarvent-icmp-helper, for a program that holds no
// capability itself: the helper (file capability cap_net_raw) opens it, drops
// its capabilities and passes the descriptor over a Unix socket.
#include <string>
#include <variant>

#include "OwnedFd.h"

namespace zarvent::probe {

struct IcmpHelperError {
  // errno style: what socket() said in the helper (EPERM: the helper has no
  // cap_net_raw), what posix_spawn said (ENOENT: no helper there),
  // ETIMEDOUT when it does not answer in time, EPROTO when its answer is
  // not a raw ICMP socket.
  int error = 0;
  std::string text;  // for the user
};

// Starts the helper with an empty environment, waits at most timeoutMs for
// its answer and its exit (killing it after that), and accepts only an
// AF_INET/SOCK_RAW/IPPROTO_ICMP socket, returned non-blocking and close-on-exec.
std::variant<OwnedFd, IcmpHelperError> OpenRawIcmpThroughHelper(const std::string& helperPath,
                                                                int timeoutMs = 5000);

// zarvent-icmp-helper in the folder of the running program (the package puts
// all its programs in /usr/lib/zarvent); empty when that folder is unknown.
std::string DefaultHelperPath();

}  // namespace zarvent::probe
