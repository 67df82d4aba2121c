#pragma once
// One rtnetlink dump (RTM_GETROUTE, RTM_GETNEIGH) on a NETLINK_ROUTE socket
// of its own: the request, the replies until the kernel ends the dump, and
// the dump taken again when the table changed under it.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "NetlinkMessages.h"
#include "SystemError.h"

namespace zarvent::probe {

struct DumpRequest {
  uint16_t type = 0;                      // RTM_GETROUTE, RTM_GETNEIGH
  std::span<const uint8_t> familyHeader;  // the rtmsg or ndmsg after the netlink header
  std::string name;                       // for messages: "RTM_GETROUTE"
};

// Sends request and hands each reply datagram, with the request's sequence
// number, to read, which keeps what it holds and says what it said of the
// dump. begin() comes before each try: a dump the table's changes
// interrupted is taken again (three tries; the last one stands). Waits at
// most a couple of seconds for the kernel, and reads a bounded number of
// datagrams.
std::optional<SystemError> RunDump(
    const DumpRequest& request, const std::function<void()>& begin,
    const std::function<DumpStatus(std::span<const uint8_t>, uint32_t)>& read);

}  // namespace zarvent::probe
