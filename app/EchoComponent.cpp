#include "EchoComponent.h"

#include "HelperProcess.h"

namespace zarvent::app {
namespace {

// The window never holds a capability (Qt loads plugins from paths its user
// chooses): the unprivileged datagram socket, else sweeps that the small
// privileged helper runs, as the command line does.
probe::EchoAccess OpenEcho() {
  auto opened = probe::OpenEchoProber(probe::DefaultHelperPath());
  if (auto* failure = std::get_if<probe::SystemError>(&opened)) throw EchoUnavailable(*failure);
  return std::move(std::get<probe::EchoAccess>(opened));
}

}  // namespace

EchoComponent::EchoComponent(probe::EchoSettings settings, QObject* owner)
    : EchoComponent(OpenEcho(), settings, owner) {}

EchoComponent::EchoComponent(probe::EchoAccess access, probe::EchoSettings settings, QObject* owner)
    : QObject(owner), settings_(settings), access_(std::move(access)) {
  setObjectName(QStringLiteral("Ping1"));
}

EchoComponent::~EchoComponent() = default;

}  // namespace zarvent::app
