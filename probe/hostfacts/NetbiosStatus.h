#pragma once
// The NetBIOS node-status exchange (RFC 1002, UDP 137) that asks a host for
// its own names. Pure functions on bytes: a reply may be hostile.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvent::probe {

inline constexpr uint16_t kNetbiosNamePort = 137;

// The query `nmblookup -A` sends: the wildcard name "*", type NBSTAT, class IN,
// no recursion, not broadcast.
std::vector<uint8_t> BuildNodeStatusQuery(uint16_t transactionId);

// The host's unique workstation name (suffix 0x00, not a group) from a
// node-status response to the query with transactionId, as Windows shows it:
// ASCII upper case, trailing blanks removed, printable ASCII, at most 15
// characters. Nothing for another transaction, an error response, a reply
// about another name than "*" (in its answer or a question it repeats), a
// reply without such a name, or anything malformed or cut short.
std::optional<std::string> ParseNodeStatusReply(std::span<const uint8_t> packet,
                                                uint16_t transactionId);

// What the names of a node-status response say of the host beside its name:
// the roles Windows and Samba register as names of their own.
struct NodeStatus {
  std::string name;               // as ParseNodeStatusReply gives it
  bool fileServer = false;        // a unique name with suffix 0x20: the Server service runs
  bool domainController = false;  // the group name with suffix 0x1C
};

// As ParseNodeStatusReply, with the roles from the same names array; nothing
// exactly where ParseNodeStatusReply gives nothing.
std::optional<NodeStatus> ParseNodeStatus(std::span<const uint8_t> packet, uint16_t transactionId);

}  // namespace zarvent::probe
