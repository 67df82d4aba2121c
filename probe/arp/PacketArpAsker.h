#pragma once
// ARP through packet sockets of this process, one per link asked at once,
// the links' sweeps on one pace between them. Opening them needs CAP_NET_RAW:
// the helper opens them before it drops its capabilities, and so does a
// program run as root.
#include <memory>
#include <variant>
#include <vector>

#include "ArpAsker.h"
#include "OnLinkGroups.h"
#include "OwnedFd.h"
#include "SendBudget.h"

namespace zarvent::probe {

// Links asked by ARP at once, one packet socket each; targets on further
// links of the same sweep are not asked (a scan's targets lie on one or two).
inline constexpr int kArpLinks = 4;

class PacketArpAsker : public ArpAsker {
 public:
  // The sockets, or the errno-carrying error of the first that failed.
  static std::variant<std::unique_ptr<PacketArpAsker>, SystemError> Open();
  // budget: a ceiling on what the sweeps send, shared with other senders;
  // null: none.
  explicit PacketArpAsker(std::vector<OwnedFd> sockets, SendBudget* budget = nullptr)
      : sockets_(std::move(sockets)), budget_(budget) {}
  // Closes the sockets at once (CloseAtOnce).
  ~PacketArpAsker() override;

  std::optional<SystemError> Ask(std::span<const uint32_t> targets,
                                 const ArpSweepSettings& settings, const PlanFn& plan,
                                 const SightingFn& seen, const SilentFn& silent,
                                 const StopSignal* stop) override;

 private:
  std::vector<OwnedFd> sockets_;
  SendBudget* budget_;
};

// Closes the descriptors side by side. Closing a packet socket waits for the
// kernel's packet handlers to quiesce (tens of milliseconds each), so one
// after another they held a scan's end back by more than a tenth of a second.
void CloseAtOnce(std::vector<OwnedFd> sockets);

// The targets (network byte order) on Ethernet links, by link, as the route
// lookup chooses, read over netlink and getifaddrs(); an error when the
// interfaces or routes cannot be read.
std::variant<std::vector<OnLinkGroup>, SystemError> OnLinkTargets(
    std::span<const uint32_t> targets);

}  // namespace zarvent::probe
