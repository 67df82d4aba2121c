#pragma once
// The kernel's IPv4 main routing table over rtnetlink (RTM_GETROUTE), as
// /proc/net/route lists it: for the privileged helper, which reads no file,
// and gives the same routes as the file to the same route choice.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "NetlinkMessages.h"
#include "RouteTable.h"
#include "SystemError.h"

namespace zarvent::probe {

// The device name of an interface index; "" when unknown.
using DeviceNameFn = std::function<std::string(int index)>;

// What one datagram of a dump reply held.
struct RouteDumpPart : DumpStatus {
  std::vector<Route> entries;  // routes of the main table, in order
};

// Reads the netlink messages in bytes (one datagram) that answer the request
// with sequence number seq; messages of other requests are skipped. Only
// the main table's routes are kept, and as the file shows them: broadcast
// and multicast routes left out, unreachable and prohibit ones flagged
// RTF_REJECT, a route without a device (or whose device deviceName does not
// know) on "*", a multipath route by its first hop. Never reads outside
// bytes, whatever they hold.
RouteDumpPart ParseRouteDatagram(std::span<const uint8_t> bytes, uint32_t seq,
                                 const DeviceNameFn& deviceName);

// The main table of the current network namespace. A dump the table's
// changes interrupted is taken again (three tries; then the last one's
// routes). Waits at most a couple of seconds for the kernel.
std::variant<std::vector<Route>, SystemError> DumpRouteTable(const DeviceNameFn& deviceName);

}  // namespace zarvent::probe
