#pragma once
// Replies that name services send, put together byte by byte for tests: right
// ones, and ones with one thing wrong.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarvent::fakes {

using Bytes = std::vector<uint8_t>;

// One row of a node-status answer; name is padded with blanks to 15 bytes
// (or cut there).
struct NetbiosNameEntry {
  std::string name;
  uint8_t suffix = 0x00;
  uint16_t flags = 0x0400;  // unique, active
};

inline constexpr uint16_t kNodeStatusResponseFlags = 0x8400;  // response, authoritative

// A node-status response as Windows and Samba send it: no question, one
// NBSTAT answer for "*", the names, then the statistics block.
Bytes NodeStatusReply(uint16_t id, const std::vector<NetbiosNameEntry>& names,
                      uint16_t flags = kNodeStatusResponseFlags);

// A domain name in labels; each dot separates labels.
Bytes EncodeName(std::string_view dotted);
// A name from labels given one by one, so a label may hold a dot.
Bytes EncodeLabels(const std::vector<std::string>& labels);

struct DnsRecord {
  Bytes owner;         // encoded
  uint16_t type = 12;  // PTR
  uint16_t rrClass = 1;
  Bytes data;
};

// A DNS message: header, the questions (encoded name, type, class), then
// answers and additional records.
Bytes DnsMessage(uint16_t id, uint16_t flags, const std::vector<DnsRecord>& questions,
                 const std::vector<DnsRecord>& answers,
                 const std::vector<DnsRecord>& additional = {});

inline constexpr uint16_t kMdnsResponseFlags = 0x8400;  // response, authoritative

// The usual answer to a reverse query for ip: one PTR record to target.
Bytes PtrReply(uint16_t id, uint32_t ip, std::string_view target);

// The answer to a service type query: one PTR record from
// "_services._dns-sd._udp.local" to each of the types ("_ipp._tcp.local").
Bytes ServiceListReply(uint16_t id, const std::vector<std::string>& types);

uint16_t ReadU16(const Bytes& bytes, std::size_t at);

}  // namespace zarvent::fakes
