#include "EchoPacket.h"

#include <algorithm>
#include <cstring>

namespace zarvent::probe {
namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Raw32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;

bool IsErrorType(uint8_t type) { return type == 3 || type == 4 || type == 11 || type == 12; }

// Length of a plausible IPv4 header at p, or 0.
std::size_t IpHeaderLength(std::span<const uint8_t> p, uint8_t wantProtocol) {
  if (p.size() < 20) return 0;
  if ((p[0] >> 4) != 4) return 0;
  std::size_t ihl = static_cast<std::size_t>(p[0] & 0x0f) * 4;
  if (ihl < 20 || ihl > p.size()) return 0;
  if (p[9] != wantProtocol) return 0;
  return ihl;
}

}  // namespace

uint16_t InternetChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += Be16(&bytes[i]);
  if (i < bytes.size()) sum += static_cast<uint32_t>(bytes[i]) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::vector<uint8_t> EchoRequestData(std::size_t dataSize) {
  std::vector<uint8_t> data(dataSize, 0x20);
  std::size_t n = std::min(dataSize, sizeof(kEchoPayloadText) - 1);
  std::copy_n(kEchoPayloadText, n, data.begin());  // size 0 gives no buffer at all
  return data;
}

std::vector<uint8_t> BuildEchoRequest(uint16_t id, uint16_t seq, std::span<const uint8_t> data) {
  std::vector<uint8_t> pkt(kIcmpHeaderSize + data.size());
  pkt[0] = kEchoRequest;
  pkt[1] = 0;
  pkt[4] = static_cast<uint8_t>(id >> 8);
  pkt[5] = static_cast<uint8_t>(id);
  pkt[6] = static_cast<uint8_t>(seq >> 8);
  pkt[7] = static_cast<uint8_t>(seq);
  std::copy(data.begin(), data.end(), pkt.begin() + kIcmpHeaderSize);
  uint16_t sum = InternetChecksum(pkt);
  pkt[2] = static_cast<uint8_t>(sum >> 8);
  pkt[3] = static_cast<uint8_t>(sum);
  return pkt;
}

std::optional<IcmpMessage> ParseIcmpPacket(std::span<const uint8_t> packet, bool withIpHeader,
                                           uint32_t source) {
  IcmpMessage msg{};
  std::span<const uint8_t> icmp = packet;
  if (withIpHeader) {
    std::size_t ihl = IpHeaderLength(packet, 1);
    if (ihl == 0) return std::nullopt;
    // Trust the IP header's own source over anything else, and never read past
    // the total length it claims.
    std::size_t total = Be16(&packet[2]);
    if (total < ihl || total > packet.size()) total = packet.size();
    msg.ttl = packet[8];
    source = Raw32(&packet[12]);
    icmp = packet.subspan(ihl, total - ihl);
  }
  if (icmp.size() < kIcmpHeaderSize) return std::nullopt;
  // A reply whose checksum does not hold was damaged or forged carelessly.
  // Datagram sockets have the checksum verified by the kernel already.
  if (withIpHeader && InternetChecksum(icmp) != 0) return std::nullopt;

  uint8_t type = icmp[0];
  if (type == kEchoReply) {
    if (icmp[1] != 0) return std::nullopt;
    msg.kind = IcmpMessage::Kind::EchoReply;
    msg.id = Be16(&icmp[4]);
    msg.seq = Be16(&icmp[6]);
    msg.peer = source;
    msg.data = icmp.subspan(kIcmpHeaderSize);
    return msg;
  }
  if (!IsErrorType(type)) return std::nullopt;
  // An error quotes the IP header of our request and at least 8 bytes of it.
  std::span<const uint8_t> quoted = icmp.subspan(kIcmpHeaderSize);
  std::size_t qihl = IpHeaderLength(quoted, 1);
  if (qihl == 0 || quoted.size() < qihl + kIcmpHeaderSize) return std::nullopt;
  const uint8_t* orig = &quoted[qihl];
  if (orig[0] != kEchoRequest || orig[1] != 0) return std::nullopt;
  msg.kind = IcmpMessage::Kind::Error;
  msg.errorType = type;
  msg.errorCode = icmp[1];
  msg.peer = Raw32(&quoted[16]);
  msg.id = Be16(&orig[4]);
  msg.seq = Be16(&orig[6]);
  return msg;
}

}  // namespace zarvent::probe
