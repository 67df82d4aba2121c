#include "OpenEchoProber.h"

#include <cstdlib>
#include <cstring>

#include "EchoSweeper.h"
#include "HelperSweeper.h"
#include "IcmpChannel.h"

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

}  // namespace

std::variant<EchoAccess, SystemError> OpenEchoProber(const std::string& helperPath) {
  auto opened = IcmpChannel::Open();
  if (auto* channel = std::get_if<std::unique_ptr<IcmpChannel>>(&opened)) {
    EchoPath path =
        (*channel)->kind() == IcmpChannel::Kind::Raw ? EchoPath::Raw : EchoPath::Datagram;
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
