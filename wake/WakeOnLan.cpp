#include "WakeOnLan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <variant>

#include "Ipv4Address.h"
#include "OwnedFd.h"
#include "PrefixMask.h"

namespace zarvent::wake {

namespace {

bool Holds(std::uint32_t network, int prefixLength, std::uint32_t address) {
  const std::uint32_t mask = probe::PrefixMask(prefixLength);
  return (network & mask) == (address & mask);
}

}  // namespace

std::string NetworkText(std::uint32_t interfaceAddress, int prefixLength) {
  const std::uint32_t network = interfaceAddress & probe::PrefixMask(prefixLength);
  return probe::DottedDecimal({network}) + "/" + std::to_string(prefixLength);
}

// The kernel refuses blanks and slashes in a name, not control characters,
// so a name with any is left out.
std::string ShownDevice(const std::string& device) {
  const bool printable = std::all_of(device.begin(), device.end(),
                                     [](unsigned char c) { return c > 0x20 && c < 0x7F; });
  return printable ? device : std::string();
}

WakeError::WakeError(Kind kind, std::string address, int systemError)
    : std::runtime_error("wake-on-lan: " + address),
      kind_(kind),
      address_(std::move(address)),
      errno_(systemError) {}

WakeError::WakeError(std::string address, BroadcastRefusal refusal, std::string network,
                     std::string device)
    : WakeError(Kind::NoBroadcast, std::move(address)) {
  refusal_ = refusal;
  network_ = std::move(network);
  device_ = std::move(device);
}

WakeError WakeError::OnInterface(Kind kind, std::string device,
                                 std::vector<RefusedNetwork> refused) {
  WakeError error(kind, std::string());
  error.device_ = std::move(device);
  error.refused_ = std::move(refused);
  return error;
}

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

std::optional<probe::InterfaceAddress> LocalNetworkOf(std::uint32_t address,
                                                      const probe::InterfaceTable& interfaces) {
  const probe::InterfaceAddress* best = nullptr;
  for (const probe::InterfaceAddress& ours : interfaces.addresses) {
    if (!ours.up || ours.loopback || !Holds(ours.address, ours.prefixLength, address)) continue;
    if (!best || ours.prefixLength > best->prefixLength) best = &ours;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::variant<std::uint32_t, BroadcastRefusal> DirectedBroadcast(std::uint32_t interfaceAddress,
                                                                int prefixLength) {
  // /31 and /32 have no broadcast address, and a /30 holds just the two
  // ends of a point-to-point link: nothing there waits for a broadcast.
  if (prefixLength > kNarrowestWakePrefix) return BroadcastRefusal::PointToPoint;
  // No LAN is wider than a /8 (the widest block ever handed out as one
  // network, and the widest private one, 10.0.0.0/8). A shorter prefix
  // spans blocks of different owners: a route's span taken for a network
  // (a VPN's 0.0.0.0/1 halves), whose "broadcast" is 127.255.255.255 or
  // 255.255.255.255.
  if (prefixLength < kWidestWakePrefix) return BroadcastRefusal::TooWide;
  const std::uint32_t broadcast = interfaceAddress | ~probe::PrefixMask(prefixLength);
  // From /8 on, the broadcast shares its first octet with the network, so
  // the range of the first octet decides.
  const std::uint32_t first = broadcast >> 24;
  if (first == 0) return BroadcastRefusal::ThisNetwork;
  if (first == 127) return BroadcastRefusal::Loopback;
  if (first >= 240 || broadcast == 0xFFFFFFFF) return BroadcastRefusal::Reserved;
  if (first >= 224) return BroadcastRefusal::Multicast;
  return broadcast;
}

std::uint32_t WakeBroadcastFor(const std::string& lastAddress,
                               const probe::InterfaceTable& interfaces) {
  const std::optional<std::uint32_t> address = ParseHostAddress(lastAddress);
  if (!address) throw WakeError(WakeError::Kind::BadAddress, lastAddress);
  const std::optional<probe::InterfaceAddress> ours = LocalNetworkOf(*address, interfaces);
  if (!ours) throw WakeError(WakeError::Kind::NoNetwork, lastAddress);
  const auto broadcast = DirectedBroadcast(ours->address, ours->prefixLength);
  if (const auto* refusal = std::get_if<BroadcastRefusal>(&broadcast))
    throw WakeError(lastAddress, *refusal, NetworkText(ours->address, ours->prefixLength),
                    ShownDevice(ours->device));
  return std::get<std::uint32_t>(broadcast);
}

void SendWake(const probe::MacAddress& mac, const std::string& lastAddress) {
  if (!probe::IsHostMac(mac)) throw WakeError(WakeError::Kind::BadMac, lastAddress);
  if (!ParseHostAddress(lastAddress)) throw WakeError(WakeError::Kind::BadAddress, lastAddress);
  auto table = probe::ReadInterfaceTable();
  if (auto* error = std::get_if<probe::SystemError>(&table))
    throw WakeError(WakeError::Kind::SendFailed, lastAddress, error->err);
  const std::uint32_t broadcast =
      WakeBroadcastFor(lastAddress, std::get<probe::InterfaceTable>(table));

  probe::OwnedFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) throw WakeError(WakeError::Kind::SendFailed, lastAddress, errno);
  const int on = 1;
  if (setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    throw WakeError(WakeError::Kind::SendFailed, lastAddress, errno);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kWakePort);
  to.sin_addr.s_addr = htonl(broadcast);
  const auto packet = MagicPacket(mac);
  const ssize_t sent = sendto(socket.fd(), packet.data(), packet.size(), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent != static_cast<ssize_t>(packet.size()))
    throw WakeError(WakeError::Kind::SendFailed, lastAddress, sent < 0 ? errno : EMSGSIZE);
}

}  // namespace zarvent::wake
