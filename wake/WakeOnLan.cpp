#include "WakeOnLan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <variant>

#include "OwnedFd.h"
#include "PrefixMask.h"

namespace zarvent::wake {

namespace {

// A network small enough to have a broadcast address of its own: /31 and
// /32 have none, and a route of length 0 is no local network.
std::optional<std::uint32_t> BroadcastOf(std::uint32_t network, int prefixLength) {
  if (prefixLength < 1 || prefixLength > 30) return std::nullopt;
  return network | ~probe::PrefixMask(prefixLength);
}

bool Holds(std::uint32_t network, int prefixLength, std::uint32_t address) {
  const std::uint32_t mask = probe::PrefixMask(prefixLength);
  return (network & mask) == (address & mask);
}

}  // namespace

WakeError::WakeError(Kind kind, std::string address, int systemError)
    : std::runtime_error("wake-on-lan: " + address),
      kind_(kind),
      address_(std::move(address)),
      errno_(systemError) {}

std::array<std::uint8_t, kMagicPacketSize> MagicPacket(const probe::MacAddress& mac) {
  std::array<std::uint8_t, kMagicPacketSize> packet{};
  std::fill_n(packet.begin(), 6, 0xFF);
  for (std::size_t i = 0; i < 16; ++i)
    std::copy(mac.begin(), mac.end(), packet.begin() + 6 + i * mac.size());
  return packet;
}

std::optional<std::uint32_t> ParseHostAddress(const std::string& text) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
  const std::uint32_t address = ntohl(parsed.s_addr);
  // No single device holds these: the unspecified address, loopback,
  // multicast and the limited broadcast.
  if (address == 0 || (address >> 24) == 127 || (address >> 28) == 0xE || address == 0xFFFFFFFF)
    return std::nullopt;
  return address;
}

std::optional<std::uint32_t> DirectedBroadcastFor(std::uint32_t address,
                                                  const probe::InterfaceTable& interfaces,
                                                  const std::vector<probe::Route>& routes) {
  for (const probe::InterfaceAddress& ours : interfaces.addresses) {
    if (!ours.up || ours.loopback || !Holds(ours.address, ours.prefixLength, address)) continue;
    if (auto broadcast =
            BroadcastOf(ours.address & probe::PrefixMask(ours.prefixLength), ours.prefixLength))
      return broadcast;
  }
  // A network reached on a link without an address of ours in it (an extra
  // on-link route): its broadcast still goes out on that link.
  if (const probe::Route* route = probe::OnLinkRoute(address, routes)) {
    const std::optional<int> length = probe::PrefixLength(route->mask);
    if (length) return BroadcastOf(route->destination, *length);
  }
  return std::nullopt;
}

void SendWake(const probe::MacAddress& mac, const std::string& lastAddress) {
  if (!probe::IsHostMac(mac)) throw WakeError(WakeError::Kind::BadMac, lastAddress);
  const std::optional<std::uint32_t> address = ParseHostAddress(lastAddress);
  if (!address) throw WakeError(WakeError::Kind::BadAddress, lastAddress);
  auto table = probe::ReadInterfaceTable();
  if (auto* error = std::get_if<probe::SystemError>(&table))
    throw WakeError(WakeError::Kind::SendFailed, lastAddress, error->err);
  const std::optional<std::uint32_t> broadcast = DirectedBroadcastFor(
      *address, std::get<probe::InterfaceTable>(table), probe::ReadRouteTable());
  if (!broadcast) throw WakeError(WakeError::Kind::NoNetwork, lastAddress);

  probe::OwnedFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) throw WakeError(WakeError::Kind::SendFailed, lastAddress, errno);
  const int on = 1;
  if (setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    throw WakeError(WakeError::Kind::SendFailed, lastAddress, errno);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kWakePort);
  to.sin_addr.s_addr = htonl(*broadcast);
  const auto packet = MagicPacket(mac);
  const ssize_t sent = sendto(socket.fd(), packet.data(), packet.size(), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent != static_cast<ssize_t>(packet.size()))
    throw WakeError(WakeError::Kind::SendFailed, lastAddress, sent < 0 ? errno : EMSGSIZE);
}

}  // namespace zarvent::wake
