/*
 * Reads the routing table's text into Route values and picks the route for an address.
 * ParseRouteTable splits lines into views of the text and copies out only what a Route keeps.
 * ChosenRoute makes the one selection; RouteFor copies its result, while OnLinkRoute and IsOnLink
 * accept it only if it is direct.
 */
#include "RouteTable.h"

#include <arpa/inet.h>
#include <net/route.h>

#include <algorithm>
#include <bit>
#include <charconv>

namespace zarvent::probe {
namespace {

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return fields;
    line.remove_prefix(start);
    std::size_t end = std::min(line.find_first_of(" \t"), line.size());
    fields.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
}

template <typename Number>
bool ReadWhole(std::string_view text, int base, Number& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  // Trailing characters fail the whole field: "12x" parses as 12 but end stops at the x.
  return ec == std::errc() && end == text.data() + text.size();
}

bool ReadAddress(std::string_view text, uint32_t& out) {
  uint32_t raw = 0;
  if (text.size() > 8 || !ReadWhole(text, 16, raw)) return false;
  out = ntohl(raw);
  return true;
}

}  // namespace

std::vector<Route> ParseRouteTable(std::string_view text) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
  std::vector<Route> routes;
  while (!text.empty()) {
    std::size_t end = std::min(text.find('\n'), text.size());
    std::vector<std::string_view> f = Fields(text.substr(0, end));
    // A last line without a newline has end equal to the size, and remove_prefix must not go past
    // it.
    text.remove_prefix(std::min(end + 1, text.size()));
    Route r;
    if (f.size() < 8 || !ReadAddress(f[1], r.destination) || !ReadAddress(f[2], r.gateway) ||
        !ReadWhole(f[3], 16, r.flags) || !ReadWhole(f[6], 10, r.metric) ||
        !ReadAddress(f[7], r.mask))
      continue;
    r.interface = f[0];
    routes.push_back(std::move(r));
  }
  return routes;
}

namespace {

const Route* ChosenRoute(uint32_t ip, const std::vector<Route>& routes) {
  const Route* best = nullptr;
  for (const Route& r : routes) {
    if (!(r.flags & RTF_UP) || (ip & r.mask) != r.destination) continue;
    // The bit count stands for the prefix length, so a /24 beats a /16 whatever their metrics.
    // Strict comparisons leave a full tie with the earlier row.
    if (!best || std::popcount(r.mask) > std::popcount(best->mask) ||
        (r.mask == best->mask && r.metric < best->metric))
      best = &r;
  }
  return best;
}

}  // namespace

std::optional<Route> RouteFor(uint32_t ip, const std::vector<Route>& routes) {
  const Route* best = ChosenRoute(ip, routes);
  if (!best) return {};
  return *best;
}

const Route* OnLinkRoute(uint32_t ip, const std::vector<Route>& routes) {
  // The choice comes before the tests for directness: a longer reject or gateway route hides a
  // wider on-link one instead of falling back to it.
  const Route* route = ChosenRoute(ip, routes);
  if (route && route->gateway == 0 && !(route->flags & (RTF_GATEWAY | RTF_REJECT)) &&
      route->interface != "*")
    return route;
  return nullptr;
}

bool IsOnLink(uint32_t ip, const std::vector<Route>& routes) {
  return OnLinkRoute(ip, routes) != nullptr;
}

}  // namespace zarvent::probe
