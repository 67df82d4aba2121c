#pragma once
// A host's own name by multicast DNS (RFC 6762): a reverse (PTR) query sent by
// unicast straight to the host's port 5353 (section 5.5). Built and read with
// the C library's resolver functions; replies may be hostile.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvent::probe {

inline constexpr uint16_t kMdnsPort = 5353;

// "d.c.b.a.in-addr.arpa" for ip (network order).
std::string ReverseName(uint32_t ip);

// An mDNS PTR query for name, class IN, with the given id and no recursion
// (RFC 6762 section 18.6). Nothing only if the resolver library refuses.
std::optional<std::vector<uint8_t>> BuildMdnsPtrQuery(const char* name, uint16_t id);

// The PTR query for ReverseName(ip), class IN, with the given id and no
// recursion. Sent from a port other than 5353, the answer comes back by
// unicast to that port without asking for it (section 6.7). Nothing only if
// the resolver library refuses.
std::optional<std::vector<uint8_t>> BuildReversePtrQuery(uint32_t ip, uint16_t id);

// Whether packet is a successful response with that id to the PTR query for
// name: each question it repeats (an mDNS response may repeat none, RFC 6762
// section 6) is exactly that one, name in any letter case, type PTR, class IN
// with or without the unicast-response bit. False for anything malformed.
bool IsPtrResponse(std::span<const uint8_t> packet, uint16_t id, const char* name);

// From a response that IsPtrResponse takes for ReverseName(ip): the target, without the trailing
// dot, of the first PTR record in the answer section that is for exactly
// ReverseName(ip) (any letter case; class IN with or without the cache-flush
// bit) and names a target of at most 253 bytes that shows what it holds
// (IsShownName) and whose labels hold no dot. Nothing for anything else, and nothing for
// a malformed packet.
std::optional<std::string> ParseReversePtrReply(std::span<const uint8_t> packet, uint16_t id,
                                                uint32_t ip);

}  // namespace zarvent::probe
