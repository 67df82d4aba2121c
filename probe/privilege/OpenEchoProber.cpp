#include "OpenEchoProber.h"

#include <cstdlib>
#include <cstring>

#include "ArpFirstSweep.h"
#include "EchoSweeper.h"
#include "HelperArpAsker.h"
#include "HelperSweeper.h"
#include "IcmpChannel.h"
#include "PacketArpAsker.h"

namespace zarvent::probe {
namespace {

// A socket of our own and the sweep over it.
class ChannelProber : public EchoProber {
 public:
  explicit ChannelProber(std::unique_ptr<IcmpChannel> channel)
      : channel_(std::move(channel)), sweeper_(*channel_) {}
  std::optional<SystemError> Sweep(std::span<const uint32_t> targets, const EchoSettings& settings,
                                   const DoneFn& done, const StopSignal* stop) override {
    return sweeper_.Sweep(targets, settings, done, stop);
  }

 private:
  std::unique_ptr<IcmpChannel> channel_;
  EchoSweeper sweeper_;
};

// A socket of our own for echo and an asker for ARP: ARP first on the link.
class ArpFirstProber : public EchoProber {
 public:
  ArpFirstProber(std::unique_ptr<IcmpChannel> channel, std::unique_ptr<ArpAsker> arp)
      : channel_(std::move(channel)), sweeper_(*channel_), arp_(std::move(arp)) {}
  bool SeesArp() const override { return true; }
  std::optional<SystemError> Sweep(std::span<const uint32_t> targets, const EchoSettings& settings,
                                   const DoneFn& done, const StopSignal* stop) override {
    // Only the ARP side can wait for another sweep: the echo socket is ours.
    arp_->SetWaitObserver(waitObserver_);
    return ArpFirstSweep(sweeper_, *arp_, targets, settings,
                         ScanArpSettings(settings.arpRequestsPerSecond, settings.timeoutMs), done,
                         arpObserver_, stop);
  }

 private:
  std::unique_ptr<IcmpChannel> channel_;
  EchoSweeper sweeper_;
  std::unique_ptr<ArpAsker> arp_;
};

// Who can ask by ARP beside our own echo socket: packet sockets of our own
// (root, before the capabilities go), else the installed helper; none
// leaves the scan to the neighbour table. ZARVENT_ARP=own, =helper or =none
// forces one (for tests; ignored with raised privileges).
std::unique_ptr<ArpAsker> OpenArpAsker(const std::string& helperPath) {
  const char* force = secure_getenv("ZARVENT_ARP");
  const std::string forced = force ? force : "";
  if (forced == "none") return nullptr;
  if (forced.empty() || forced == "own") {
    auto opened = PacketArpAsker::Open();
    if (auto* asker = std::get_if<std::unique_ptr<PacketArpAsker>>(&opened))
      return std::move(*asker);
    if (forced == "own") return nullptr;
  }
  auto started = HelperArpAsker::Start(helperPath);
  if (auto* asker = std::get_if<std::unique_ptr<HelperArpAsker>>(&started))
    return std::move(*asker);
  return nullptr;
}

}  // namespace

std::variant<EchoAccess, SystemError> OpenEchoProber(const std::string& helperPath) {
  auto opened = IcmpChannel::Open();
  if (auto* channel = std::get_if<std::unique_ptr<IcmpChannel>>(&opened)) {
    EchoPath path =
        (*channel)->kind() == IcmpChannel::Kind::Raw ? EchoPath::Raw : EchoPath::Datagram;
    if (auto arp = OpenArpAsker(helperPath))
      return EchoAccess{std::make_unique<ArpFirstProber>(std::move(*channel), std::move(arp)),
                        path};
    return EchoAccess{std::make_unique<ChannelProber>(std::move(*channel)), path};
  }
  const char* force = secure_getenv("ZARVENT_ICMP_SOCKET");
  if (force && std::strcmp(force, "helper") != 0) return std::get<SystemError>(opened);
  // Short of descriptors or memory here, a helper would be short too; and
  // the shortage, not a refusal, is what the user must hear.
  if (std::get<SystemError>(opened).IsShortage()) return std::get<SystemError>(opened);
  auto started = HelperSweeper::Start(helperPath);
  if (auto* failure = std::get_if<SystemError>(&started)) return *failure;
  return EchoAccess{std::move(std::get<std::unique_ptr<HelperSweeper>>(started)), EchoPath::Helper};
}

}  // namespace zarvent::probe
