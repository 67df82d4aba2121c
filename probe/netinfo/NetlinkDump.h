#pragma once
// One rtnetlink dump (RTM_GETROUTE, RTM_GETNEIGH) on a NETLINK_ROUTE socket
// of its own: the request, the replies until the kernel ends the dump, and
// the dump taken again when the table changed under it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// Bound against a kernel that never ends its dump: far above any real table
// (gc_thresh3 keeps the neighbour table at 1024 entries by default).
inline constexpr std::size_t kMaxDumpEntries = 1 << 20;

// The whole table request asks for: parse(datagram, seq) reads one reply
// datagram into a part (a DumpStatus with its entries); the entries of the
// last try stand, at most kMaxDumpEntries of them.
template <typename Entry, typename ParseFn>
std::variant<std::vector<Entry>, SystemError> DumpTable(const DumpRequest& request,
                                                        const ParseFn& parse) {
  std::vector<Entry> table;
  auto failed = RunDump(
      request, [&] { table.clear(); },
      [&](std::span<const uint8_t> datagram, uint32_t seq) {
        auto part = parse(datagram, seq);
        for (auto& e : part.entries) {
          if (table.size() >= kMaxDumpEntries) break;
          table.push_back(std::move(e));
        }
        return static_cast<DumpStatus>(part);
      });
  if (failed) return *failed;
  return table;
}

}  // namespace zarvent::probe
