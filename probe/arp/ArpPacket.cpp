/*
 * Writes and reads the 28-byte ARP payload at fixed offsets: sender MAC at 8, sender IP at 14,
 * target IP at 24. The 16-bit fields go byte by byte, high byte first, while addresses are copied
 * as they stand, so they stay in network order both ways.
 */
#include "ArpPacket.h"

#include <algorithm>
#include <cstring>

namespace zarvent::probe {
namespace {

constexpr uint16_t kEthernet = 1;
constexpr uint16_t kIpv4 = 0x0800;
constexpr uint16_t kRequest = 1;
constexpr uint16_t kReply = 2;

uint16_t Read16(std::span<const uint8_t> p, std::size_t at) {
  // Bytes 0x08 0x00 give 0x0800 on any host; the caller checks the size beforehand.
  return static_cast<uint16_t>((p[at] << 8) | p[at + 1]);
}

uint32_t ReadIp(std::span<const uint8_t> p, std::size_t at) {
  uint32_t ip;
  // memcpy, because the bytes at offset 14 need not be aligned for a uint32_t.
  std::memcpy(&ip, p.data() + at, sizeof ip);
  return ip;
}

}  // namespace

std::array<uint8_t, kArpPacketSize> BuildArpRequest(const MacAddress& senderMac, uint32_t senderIp,
                                                    uint32_t target) {
  std::array<uint8_t, kArpPacketSize> p{};
  p[0] = kEthernet >> 8;
  p[1] = kEthernet & 0xff;
  p[2] = kIpv4 >> 8;
  p[3] = kIpv4 & 0xff;
  p[4] = 6;
  p[5] = 4;
  p[6] = kRequest >> 8;
  p[7] = kRequest & 0xff;
  std::copy(senderMac.begin(), senderMac.end(), p.begin() + 8);
  std::memcpy(p.data() + 14, &senderIp, 4);
  // Target hardware address (18..23) stays zero: that is what we ask.
  std::memcpy(p.data() + 24, &target, 4);
  return p;
}

std::optional<ArpReply> ParseArpReply(std::span<const uint8_t> p, uint32_t ourIp) {
  // Must come first: the reads below reach up to byte 27 unchecked.
  if (p.size() < kArpPacketSize) return std::nullopt;
  if (Read16(p, 0) != kEthernet || Read16(p, 2) != kIpv4 || p[4] != 6 || p[5] != 4 ||
      Read16(p, 6) != kReply)
    return std::nullopt;
  ArpReply r;
  std::copy(p.begin() + 8, p.begin() + 14, r.senderMac.begin());
  r.senderIp = ReadIp(p, 14);
  uint32_t targetIp = ReadIp(p, 24);
  // The target must be us, so a gratuitous reply (sender = target) fails
  // with the sender that is ours.
  if (!IsHostMac(r.senderMac) || targetIp != ourIp || r.senderIp == 0 || r.senderIp == ourIp)
    return std::nullopt;
  return r;
}

}  // namespace zarvent::probe
