#include "EchoComponent.h"

#include "IcmpHelperClient.h"

namespace zarvent::app {
namespace {

// The window never holds a capability (Qt loads plugins from paths its user
// chooses): the unprivileged datagram socket, else a raw socket that the
// small privileged helper opens and hands over.
std::unique_ptr<probe::IcmpChannel> OpenChannel() {
  auto opened = probe::IcmpChannel::Open(probe::DefaultHelperPath());
  if (auto* failure = std::get_if<probe::SystemError>(&opened)) throw EchoUnavailable(*failure);
  return std::move(std::get<std::unique_ptr<probe::IcmpChannel>>(opened));
}

}  // namespace

EchoComponent::EchoComponent(probe::EchoSettings settings, QObject* owner)
    : EchoComponent(OpenChannel(), settings, owner) {}

EchoComponent::EchoComponent(std::unique_ptr<probe::IcmpChannel> channel,
                             probe::EchoSettings settings, QObject* owner)
    : QObject(owner),
      settings_(settings),
      channel_(std::move(channel)),
      sweeper_(std::make_unique<probe::EchoSweeper>(*channel_)) {
  setObjectName(QStringLiteral("Ping1"));
}

EchoComponent::~EchoComponent() = default;

}  // namespace zarvent::app
