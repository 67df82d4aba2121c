#pragma once
// Wake-on-LAN: the magic packet, sent as a UDP broadcast on the link of the
// device's last known address. Needs no privilege (SO_BROADCAST).
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "InterfaceTable.h"
#include "MacAddress.h"
#include "RouteTable.h"

namespace zarvent::wake {

inline constexpr std::uint16_t kWakePort = 9;
inline constexpr std::size_t kMagicPacketSize = 102;

// Why a packet was not sent: a kind and the facts, no display text.
class WakeError : public std::runtime_error {
 public:
  enum class Kind {
    BadMac,      // not a host's MAC (zero or a group address)
    BadAddress,  // not a dotted IPv4 host address
    NoNetwork,   // no local network holds the address
    SendFailed,  // the socket refused; SystemErrno() says why
  };
  WakeError(Kind kind, std::string address, int systemError = 0);
  Kind GetKind() const { return kind_; }
  const std::string& Address() const { return address_; }
  int SystemErrno() const { return errno_; }

 private:
  Kind kind_;
  std::string address_;
  int errno_;
};

// 6 x 0xFF, then the MAC 16 times.
std::array<std::uint8_t, kMagicPacketSize> MagicPacket(const probe::MacAddress& mac);

// A dotted IPv4 address (host byte order) that a single device can hold:
// not 0.0.0.0, loopback, multicast or 255.255.255.255.
std::optional<std::uint32_t> ParseHostAddress(const std::string& text);

// The directed broadcast (host byte order) of the local network that holds
// address (host byte order): of an up, non-loopback interface address whose
// network holds it, else of the on-link route the kernel would pick; nothing
// when neither does, or the network (/31, /32) has no broadcast address.
std::optional<std::uint32_t> DirectedBroadcastFor(std::uint32_t address,
                                                  const probe::InterfaceTable& interfaces,
                                                  const std::vector<probe::Route>& routes);

// Sends the packet to UDP port 9 of the directed broadcast of the local
// network holding lastAddress. Throws WakeError.
void SendWake(const probe::MacAddress& mac, const std::string& lastAddress);

}  // namespace zarvent::wake
