#pragma once
// The kernel's IPv4 main routing table as /proc/net/route shows it, to tell
// whether an address is reached directly on a link (and so costs a neighbour
// entry while it is probed) or through a router.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvent::probe {

inline constexpr char kRouteTablePath[] = "/proc/net/route";

struct Route {
  std::string interface;     // "*" for routes without a device (blackhole)
  uint32_t destination = 0;  // host byte order, as are gateway and mask
  uint32_t gateway = 0;
  uint32_t mask = 0;
  unsigned flags = 0;  // RTF_UP, RTF_GATEWAY, RTF_REJECT, ...
  int metric = 0;
};

// Every well-formed row of the text; the header and malformed rows are
// skipped. The file prints each address as the hexadecimal of its network
// order bytes read as a native integer, so the text is only meaningful on a
// machine of the same byte order as the one that wrote it.
std::vector<Route> ParseRouteTable(std::string_view text);

// The table of the current network namespace; empty when unreadable.
std::vector<Route> ReadRouteTable(const std::string& path = kRouteTablePath);

// The route the kernel would choose for ip (host byte order): the longest
// matching mask among routes that are up, then the lowest metric, then the
// first listed.
std::optional<Route> RouteFor(uint32_t ip, const std::vector<Route>& routes);

// True when the chosen route sends straight to ip on an interface, without a
// gateway; false through a router, for reject and blackhole routes, and when
// no route matches.
bool IsOnLink(uint32_t ip, const std::vector<Route>& routes);

// The chosen route when IsOnLink holds, else nothing; points into routes.
const Route* OnLinkRoute(uint32_t ip, const std::vector<Route>& routes);

}  // namespace zarvent::probe
