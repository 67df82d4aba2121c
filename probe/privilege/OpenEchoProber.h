#pragma once
// The one way both programs get their echo sweeps: the unprivileged datagram
// ICMP socket where net.ipv4.ping_group_range allows it; a raw socket of
// their own when they may open one (root); else sweeps run by the privileged
// helper. Neither program ever holds a capability for it.
//
// With a socket of their own, the ARP side comes from packet sockets of
// their own when they may open them (root: opened here, before the caller
// drops its capabilities), else from the helper in its ARP-only mode; the
// sweeps then ask on-link targets by ARP first. Without either (a build
// tree, a helper without its capability, not root) presence comes from the
// kernel's neighbour table.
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
// ZARVENT_ICMP_SOCKET=datagram, =raw or =helper forces one way, and
// ZARVENT_ARP=own, =helper or =none the ARP side (for tests; ignored in a
// program started with raised privileges).
std::variant<EchoAccess, SystemError> OpenEchoProber(const std::string& helperPath);

}  // namespace zarvent::probe
