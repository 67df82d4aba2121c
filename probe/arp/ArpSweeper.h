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
#include "SendPacing.h"
#include "StopSignal.h"
#include "SystemError.h"

namespace zarvent::probe {

// Two requests per target at most: a silent target's second one goes
// resendAfterMs after its first (a device in power save, or a lossy Wi-Fi
// client, may miss one), and its answer is waited for listenMs more.
struct ArpSweepSettings {
  // Every request counts, the second ones too, over every link of the sweep
  // together; at most kMaxArpRequestsPerSecond (0 or less: that). Every host
  // on the link reads each broadcast.
  int requestsPerSecond = 4000;
  int resendAfterMs = 500;
  int listenMs = 500;
};

// The ARP requests a second that settings let go.
int ArpRequestRate(const ArpSweepSettings& settings);

struct ArpAnswer {
  std::size_t target = 0;  // index into the sweep's targets
  uint32_t address = 0;    // network byte order
  MacAddress mac{};
};

class ArpSweeper {
 public:
  using AnswerFn = std::function<void(const ArpAnswer&)>;
  // A target that never answered, once its listening window has ended.
  using SilentFn = std::function<void(std::size_t target)>;

  // budget: a ceiling on what the sweeps send, shared with other senders;
  // null for none. pace: the ARP pace shared with the sweeps of the other
  // links, whose rate then stands for the settings'; null: each sweep keeps
  // to its settings' rate on its own.
  explicit ArpSweeper(int packetSocket, SendBudget* budget = nullptr,
                      SharedRequestPace* pace = nullptr)
      : fd_(packetSocket), budget_(budget), pace_(pace) {}

  // Sends up to two requests to each target (network byte order) from link,
  // each from its sender (ours, network byte order; empty: link.address for
  // all), paced by settings, and reports on the calling thread, once for
  // each distinct MAC, every ARP reply to that sender for an address of the
  // list, arriving until the last request's listening window ends (a reply
  // to the kernel's own request counts as well: it is as fresh). Two MACs
  // for one address is an address conflict. Each target that never
  // answered goes to silent (when set) as its window ends. Anything else
  // the socket receives is ignored. Returns when the windows are over or
  // stop is raised; an error when the socket is not a packet datagram
  // socket or a local failure ended the sweep early. Once finish is raised
  // no more requests go: the replies already received are reported, and it
  // returns (for a sweep that runs beside another one and must not outlast it).
  std::optional<SystemError> Sweep(const LinkEndpoint& link, std::span<const uint32_t> targets,
                                   std::span<const uint32_t> senders,
                                   const ArpSweepSettings& settings, const AnswerFn& answer,
                                   const StopSignal* stop, const StopSignal* finish = nullptr,
                                   const SilentFn& silent = nullptr);

 private:
  int fd_;
  SendBudget* budget_;
  SharedRequestPace* pace_;
  std::mutex mutex_;  // one sweep at a time per socket
};

}  // namespace zarvent::probe
