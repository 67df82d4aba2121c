#include "WakeOnLan.h"

#include <algorithm>
#include <utility>

namespace zarvent::wake {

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

std::optional<std::uint32_t> DirectedBroadcastFor(std::uint32_t, const probe::InterfaceTable&,
                                                  const std::vector<probe::Route>&) {
  return std::nullopt;
}

void SendWake(const probe::MacAddress&, const std::string& lastAddress) {
  throw WakeError(WakeError::Kind::NoNetwork, lastAddress);
}

}  // namespace zarvent::wake
