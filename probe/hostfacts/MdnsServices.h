#pragma once
// What a host offers, by DNS-SD service type enumeration (RFC 6763 section
// 9): a unicast mDNS query straight to the host's port 5353 for the PTR
// records of "_services._dns-sd._udp.local", each of which names one service
// type the host announces. Replies may be hostile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvent::probe {

inline constexpr char kServiceTypeList[] = "_services._dns-sd._udp.local";
// Service types kept from one reply at most; real hosts announce a dozen.
inline constexpr std::size_t kMaxServiceTypes = 32;
// Answer records looked at in one reply at most.
inline constexpr int kMaxServiceRecords = 128;

// The PTR query for kServiceTypeList, class IN, with the given id and no
// recursion; sent from a port other than 5353, the host answers by unicast.
// Nothing only if the resolver library refuses.
std::optional<std::vector<uint8_t>> BuildServiceListQuery(uint16_t id);

// From a response that IsPtrResponse takes for kServiceTypeList: the service types that the PTR
// records for kServiceTypeList in the answer section name, as
// "_ipp._tcp" (lower case, ".local" dropped), in the order they came, each
// once, at most kMaxServiceTypes of them. Only targets of the form
// "_name._tcp.local" or "_name._udp.local" count, with a name of 1 to 15
// letters, digits and hyphens (RFC 6335): whatever else a record names is
// passed over. Nothing for another id or question, an error, a query, or a
// malformed packet; an empty list for a response without such a record.
std::optional<std::vector<std::string>> ParseServiceListReply(std::span<const uint8_t> packet,
                                                              uint16_t id);

}  // namespace zarvent::probe
