#pragma once
// Wake-on-LAN for a device whose network is not known: the magic packet on
// every local network of this machine (each interface's own address and
// prefix), or on those of one interface.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InterfaceTable.h"
#include "MacAddress.h"
#include "WakeOnLan.h"

namespace zarvent::wake {

// A network of ours a wake may go to.
struct WakeNetwork {
  std::string device;         // the interface holding our address
  int interfaceIndex = 0;     // to send by; 0 when the table lists no link for it
  std::uint32_t address = 0;  // our address on it, host byte order
  int prefixLength = 0;
  std::uint32_t broadcast = 0;  // its directed broadcast, host byte order
  bool operator==(const WakeNetwork&) const = default;
};

// Our networks: those a wake may go to, one per interface and broadcast (a
// second address in the same network adds none), and the refused, in the
// table's order.
struct LocalBroadcasts {
  std::vector<WakeNetwork> networks;
  std::vector<RefusedNetwork> refused;
};

// The networks of every up, non-loopback interface, with DirectedBroadcast's
// refusals.
LocalBroadcasts BroadcastsOf(const probe::InterfaceTable& interfaces);

// A name an interface can have: 1 to 15 printable bytes, no blank, '/' or
// ':' (an alias's label is no interface), not "." or "..".
bool IsInterfaceName(std::string_view name);

// Where a wake goes: on the interface named device, or on every network of
// ours when there is none. Throws WakeError (BadInterface, NoInterface,
// InterfaceDown, LoopbackInterface, NoLocalNetwork); sends nothing.
std::vector<WakeNetwork> WakeNetworksFor(const std::optional<std::string>& device,
                                         const probe::InterfaceTable& interfaces);

// One network's packet: error is the errno of a send that failed, else 0.
struct WakeSent {
  WakeNetwork network;
  int error = 0;
};

// Sends the packet to UDP port 9 of each network's broadcast, out of its
// interface and from our address there. Throws WakeError (BadMac, or
// SendFailed when no socket could be had) having sent nothing; a single
// send that fails is in its entry, and the others still go.
std::vector<WakeSent> SendWakeOn(const probe::MacAddress& mac,
                                 const std::vector<WakeNetwork>& networks);

// SendWakeOn(mac, WakeNetworksFor(device, this namespace's interfaces)).
// Throws WakeError, having sent nothing.
std::vector<WakeSent> WakeOnLocalNetworks(const probe::MacAddress& mac,
                                          const std::optional<std::string>& device);

}  // namespace zarvent::wake
