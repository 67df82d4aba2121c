#pragma once
// Building echo requests and reading whatever ICMP bytes come back. Pure
// functions on bytes: everything that arrives here may be hostile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarvent::probe {

// 45 printable ASCII characters that tell a capture who sent the echo.
inline constexpr char kEchoPayloadText[] = "Zarvent LAN host scanner v2.0 -- echo request";
static_assert(sizeof(kEchoPayloadText) - 1 == 45);

inline constexpr std::size_t kIcmpHeaderSize = 8;

uint16_t InternetChecksum(std::span<const uint8_t> bytes);

// Request data of dataSize bytes: the payload text, then blanks.
std::vector<uint8_t> EchoRequestData(std::size_t dataSize);

// A whole ICMP echo request (header + data) with its checksum.
std::vector<uint8_t> BuildEchoRequest(uint16_t id, uint16_t seq, std::span<const uint8_t> data);

struct IcmpMessage {
  enum class Kind { EchoReply, Error };
  Kind kind;
  uint16_t id = 0;
  uint16_t seq = 0;
  // EchoReply: the address the reply came from. Error: the destination of the
  // probe that the error quotes (network byte order).
  uint32_t peer = 0;
  int errorType = 0;              // Error only
  int errorCode = 0;              // Error only
  std::span<const uint8_t> data;  // EchoReply only: the echoed data
  int ttl = 0;  // of the reply's IP header (raw) or beside it (datagram); 0: unknown
};

// Reads one received packet. withIpHeader: raw sockets hand over the IP header,
// datagram sockets do not. source: sender address from recvfrom (network order).
// Returns nothing for anything that is not a well-formed echo reply or an
// ICMP error quoting an echo request.
std::optional<IcmpMessage> ParseIcmpPacket(std::span<const uint8_t> packet, bool withIpHeader,
                                           uint32_t source);

}  // namespace zarvent::probe
