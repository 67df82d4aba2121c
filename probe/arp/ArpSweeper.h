#pragma once
// Asks by ARP who holds each of a list of on-link addresses, through an
// AF_PACKET SOCK_DGRAM socket opened elsewhere (packet sockets need
// CAP_NET_RAW, which only the privileged helper holds; this code never opens
// one). The socket stays the caller's: the sweeper binds it to the link's
// interface and ARP, and never closes it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "LinkEndpoint.h"
#include "MacAddress.h"
#include "SendBudget.h"
#include "StopSignal.h"
#include "SystemError.h"

namespace zarvent::probe {

struct ArpSweepSettings {
  // The wait from a target's first request; its second request goes at half
  // of it, unless it has answered.
  int waitMs = 1000;
  // At most this many first requests within any window of
  // firstRequestWindowMs; 0: no limit (as for echo requests).
  int maxFirstRequestsPerWindow = 0;
  int firstRequestWindowMs = 0;
};

struct ArpAnswer {
  std::size_t target = 0;  // index into the sweep's targets
  uint32_t address = 0;    // network byte order
  MacAddress mac{};
};

class ArpSweeper {
 public:
  using AnswerFn = std::function<void(const ArpAnswer&)>;

  // budget: a ceiling on what the sweeps send, shared with other senders;
  // null for none.
  explicit ArpSweeper(int packetSocket, SendBudget* budget = nullptr)
      : fd_(packetSocket), budget_(budget) {}

  // Sends two requests to each target (network byte order) from link, paced
  // by settings, and reports on the calling thread, once for each distinct
  // MAC, every ARP reply to us for an address of the list, arriving until
  // the last target's wait ends (a reply to the kernel's own request counts
  // as well: it is as fresh). Two MACs for one address is an address
  // conflict. Anything else the socket receives is ignored. Returns when the
  // waits are over or stop is raised; an error when the socket is not a
  // packet datagram socket or a local failure ended the sweep early. Once
  // finish is raised no more requests go: the replies already received are
  // reported, and it returns (for a sweep that runs beside another one and
  // must not outlast it).
  std::optional<SystemError> Sweep(const LinkEndpoint& link, std::span<const uint32_t> targets,
                                   const ArpSweepSettings& settings, const AnswerFn& answer,
                                   const StopSignal* stop, const StopSignal* finish = nullptr);

 private:
  int fd_;
  SendBudget* budget_;
  std::mutex mutex_;  // one sweep at a time per socket
};

}  // namespace zarvent::probe
