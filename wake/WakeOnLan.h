#pragma once
// Wake-on-LAN: the magic packet, sent as a UDP broadcast on the link of the
// device's last known address. Needs no privilege (SO_BROADCAST).
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "InterfaceTable.h"
#include "MacAddress.h"

namespace zarvent::wake {

inline constexpr std::uint16_t kWakePort = 9;
inline constexpr std::size_t kMagicPacketSize = 102;

// The shortest and the longest prefix of a network whose directed broadcast
// a wake may go to (see DirectedBroadcast).
inline constexpr int kWidestWakePrefix = 8;
inline constexpr int kNarrowestWakePrefix = 29;

// Why the network that holds the device has no directed broadcast a wake
// may go to.
enum class BroadcastRefusal {
  PointToPoint,  // /30 or longer: a link between two ends, no broadcast
  TooWide,       // shorter than /8: a route's span, not a LAN
  ThisNetwork,   // in 0.0.0.0/8, which no packet may be sent to
  Loopback,      // in 127.0.0.0/8: it would never leave this machine
  Multicast,     // in 224.0.0.0/4
  Reserved,      // in 240.0.0.0/4 (class E), the limited broadcast among them
};

// A network of ours a wake may not go to, and why.
struct RefusedNetwork {
  std::string network;  // "a.b.c.d/n"
  std::string device;   // its interface; empty when the name is not fit to show
  BroadcastRefusal refusal = BroadcastRefusal::PointToPoint;
  bool operator==(const RefusedNetwork&) const = default;
};

// Why a packet was not sent: a kind and the facts, no display text.
class WakeError : public std::runtime_error {
 public:
  enum class Kind {
    BadMac,       // not a host's MAC (zero or a group address)
    BadAddress,   // not a dotted IPv4 host address
    NoNetwork,    // no network of an interface of ours holds the address
    SendFailed,   // the socket refused; SystemErrno() says why
    NoBroadcast,  // the network holding it has none to use; Refusal() says why
    // A wake on the interface Device() names, or on every network of ours:
    BadInterface,       // a name no interface can have (Device() empty)
    NoInterface,        // no interface of that name
    InterfaceDown,      // the interface is not up
    LoopbackInterface,  // the loopback: nothing sent there leaves this machine
    // No network a wake may go to (on Device(), or anywhere when it is
    // empty); RefusedNetworks() are those there were, and why.
    NoLocalNetwork,
  };
  WakeError(Kind kind, std::string address, int systemError = 0);
  // A NoBroadcast: network is "a.b.c.d/n" of interface device (empty when
  // its name is not fit to show).
  WakeError(std::string address, BroadcastRefusal refusal, std::string network, std::string device);
  // An interface's fault (BadInterface to NoLocalNetwork); device as it may
  // be shown (ShownDevice).
  static WakeError OnInterface(Kind kind, std::string device,
                               std::vector<RefusedNetwork> refused = {});
  Kind GetKind() const { return kind_; }
  const std::string& Address() const { return address_; }
  int SystemErrno() const { return errno_; }
  BroadcastRefusal Refusal() const { return refusal_; }
  const std::string& Network() const { return network_; }
  const std::string& Device() const { return device_; }
  const std::vector<RefusedNetwork>& RefusedNetworks() const { return refused_; }

 private:
  Kind kind_;
  std::string address_;
  int errno_;
  BroadcastRefusal refusal_ = BroadcastRefusal::PointToPoint;
  std::string network_;
  std::string device_;
  std::vector<RefusedNetwork> refused_;
};

// An interface's name as it may be shown: empty for one with blanks or
// control characters (the kernel refuses only some of them).
std::string ShownDevice(const std::string& device);

// "a.b.c.d/n": the network of an interface address with that prefix.
std::string NetworkText(std::uint32_t interfaceAddress, int prefixLength);

// 6 x 0xFF, then the MAC 16 times.
std::array<std::uint8_t, kMagicPacketSize> MagicPacket(const probe::MacAddress& mac);

// A dotted IPv4 address (host byte order) that a single device can hold:
// not 0.0.0.0, loopback, multicast or 255.255.255.255.
std::optional<std::uint32_t> ParseHostAddress(const std::string& text);

// The address of an up, non-loopback interface of ours, with its own prefix,
// whose network holds address (host byte order): the longest prefix, as the
// kernel would choose; the first listed among equals. Routes do not count:
// an on-link route (a VPN's 0.0.0.0/1) says nothing of where a LAN ends.
std::optional<probe::InterfaceAddress> LocalNetworkOf(std::uint32_t address,
                                                      const probe::InterfaceTable& interfaces);

// The directed broadcast (host byte order) of the network of an interface
// address with that prefix, or why a wake may not go there.
std::variant<std::uint32_t, BroadcastRefusal> DirectedBroadcast(std::uint32_t interfaceAddress,
                                                                int prefixLength);

// Where the wake for lastAddress goes: the directed broadcast of the
// interface network holding it. Throws WakeError (BadAddress, NoNetwork,
// NoBroadcast); sends nothing.
std::uint32_t WakeBroadcastFor(const std::string& lastAddress,
                               const probe::InterfaceTable& interfaces);

// Sends the packet to UDP port 9 of WakeBroadcastFor(lastAddress) with this
// namespace's interfaces. Throws WakeError, having sent nothing.
void SendWake(const probe::MacAddress& mac, const std::string& lastAddress);

}  // namespace zarvent::wake
