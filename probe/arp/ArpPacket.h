#pragma once
// ARP for IPv4 over Ethernet (RFC 826), as the payload of an AF_PACKET
// SOCK_DGRAM socket: the kernel writes and strips the Ethernet header (from
// the sockaddr_ll on send, into it on receive), so no code of ours builds or
// trusts one, and the same payload works on any Ethernet-like link.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "MacAddress.h"

namespace zarvent::probe {

inline constexpr std::size_t kArpPacketSize = 28;

// A who-has request for target from sender (addresses in network byte
// order), target hardware address zero, as the kernel sends it.
std::array<uint8_t, kArpPacketSize> BuildArpRequest(const MacAddress& senderMac, uint32_t senderIp,
                                                    uint32_t target);

struct ArpReply {
  uint32_t senderIp = 0;  // network byte order: the address that is held
  MacAddress senderMac{};
};

// The sender of an ARP reply addressed to us (its target protocol address
// is ourIp). Taken only: opcode reply, Ethernet and IPv4 with lengths 6 and
// 4, at least 28 bytes (Ethernet padding after them is ignored), a unicast
// sender MAC that is not zero, a sender address that is not 0.0.0.0, ours,
// or the target's own (a gratuitous reply). Requests of any kind, including
// gratuitous ones and probes, give nothing: only an answer to our question
// counts as this scan's evidence.
std::optional<ArpReply> ParseArpReply(std::span<const uint8_t> payload, uint32_t ourIp);

}  // namespace zarvent::probe
