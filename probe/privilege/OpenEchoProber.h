#pragma once
// The one way both programs get their echo sweeps: the unprivileged datagram
// ICMP socket where net.ipv4.ping_group_range allows it; a raw socket of
// their own when they may open one (root); else sweeps run by the privileged
// helper. Neither program ever holds a capability for it.
#include <memory>
#include <string>
#include <variant>

#include "EchoProber.h"

namespace zarvent::probe {

enum class EchoPath { Datagram, Raw, Helper };

struct EchoAccess {
  std::unique_ptr<EchoProber> prober;
  EchoPath path = EchoPath::Datagram;
};

// The first way that works, else the error of the last one tried, or of the
// first that ran short (SystemError::IsShortage) when one did.
// ZARVENT_ICMP_SOCKET=datagram, =raw or =helper forces one way (for tests;
// ignored in a program started with raised privileges).
std::variant<EchoAccess, SystemError> OpenEchoProber(const std::string& helperPath);

}  // namespace zarvent::probe
