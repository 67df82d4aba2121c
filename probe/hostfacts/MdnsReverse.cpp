#include "MdnsReverse.h"

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>
#include <strings.h>

#include <array>
#include <climits>

#include "PrintableText.h"

namespace zarvent::probe {
namespace {

constexpr std::size_t kMaxNameBytes = 253;
constexpr int kCacheFlush = 0x8000;
constexpr int kUnicastResponse = 0x8000;         // the same bit in a question
constexpr uint8_t kFlagRecursionDesired = 0x01;  // in the header's third byte
constexpr uint8_t kFlagAuthenticData = 0x20;     // in the header's fourth byte

// The resolver's presentation form back to the name's bytes: "\ddd" and "\c"
// escapes undone. A dot inside a label cannot be told from a separator once
// unescaped, so such names give nothing.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (isDigit(text[i + 1])) {
      if (i + 3 >= text.size() || !isDigit(text[i + 2]) || !isDigit(text[i + 3]))
        return std::nullopt;
      int value = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
      if (value > 255 || value == '.') return std::nullopt;
      out.push_back(static_cast<char>(value));
      i += 3;
    } else {
      if (text[i + 1] == '.') return std::nullopt;
      out.push_back(text[i + 1]);
      i += 1;
    }
  }
  return out;
}

}  // namespace

std::string ReverseName(uint32_t ip) {
  auto* b = reinterpret_cast<const uint8_t*>(&ip);
  return std::to_string(b[3]) + '.' + std::to_string(b[2]) + '.' + std::to_string(b[1]) + '.' +
         std::to_string(b[0]) + ".in-addr.arpa";
}

std::optional<std::vector<uint8_t>> BuildMdnsPtrQuery(const char* name, uint16_t id) {
  std::vector<uint8_t> query(NS_PACKETSZ);
  int length = res_mkquery(ns_o_query, name, ns_c_in, ns_t_ptr, nullptr, 0, nullptr, query.data(),
                           static_cast<int>(query.size()));
  if (length < NS_HFIXEDSZ) return std::nullopt;
  query.resize(static_cast<std::size_t>(length));
  // The library picks a random id and the flags of unicast DNS; mDNS wants
  // recursion off (RFC 6762 section 18.6) and the caller's id to match on.
  query[0] = static_cast<uint8_t>(id >> 8);
  query[1] = static_cast<uint8_t>(id & 0xff);
  query[2] &= static_cast<uint8_t>(~kFlagRecursionDesired);
  query[3] &= static_cast<uint8_t>(~kFlagAuthenticData);
  return query;
}

std::optional<std::vector<uint8_t>> BuildReversePtrQuery(uint32_t ip, uint16_t id) {
  return BuildMdnsPtrQuery(ReverseName(ip).c_str(), id);
}

bool IsPtrResponse(std::span<const uint8_t> packet, uint16_t id, const char* name) {
  if (packet.size() < NS_HFIXEDSZ || packet.size() > INT_MAX) return false;
  ns_msg msg;
  if (ns_initparse(packet.data(), static_cast<int>(packet.size()), &msg) != 0) return false;
  if (ns_msg_id(msg) != id || !ns_msg_getflag(msg, ns_f_qr) ||
      ns_msg_getflag(msg, ns_f_opcode) != ns_o_query ||
      ns_msg_getflag(msg, ns_f_rcode) != ns_r_noerror)
    return false;
  // Bounded by the packet: ns_initparse has walked every question.
  const int count = ns_msg_count(msg, ns_s_qd);
  for (int i = 0; i < count; ++i) {
    ns_rr rr;
    if (ns_parserr(&msg, ns_s_qd, i, &rr) != 0) return false;
    if (ns_rr_type(rr) != ns_t_ptr || (ns_rr_class(rr) & ~kUnicastResponse) != ns_c_in ||
        strcasecmp(ns_rr_name(rr), name) != 0)
      return false;
  }
  return true;
}

std::optional<std::string> ParseReversePtrReply(std::span<const uint8_t> packet, uint16_t id,
                                                uint32_t ip) {
  const std::string owner = ReverseName(ip);
  if (!IsPtrResponse(packet, id, owner.c_str())) return std::nullopt;
  ns_msg msg;
  if (ns_initparse(packet.data(), static_cast<int>(packet.size()), &msg) != 0) return std::nullopt;
  int count = ns_msg_count(msg, ns_s_an);
  for (int i = 0; i < count; ++i) {
    ns_rr rr;
    if (ns_parserr(&msg, ns_s_an, i, &rr) != 0) return std::nullopt;
    if (ns_rr_type(rr) != ns_t_ptr || (ns_rr_class(rr) & ~kCacheFlush) != ns_c_in) continue;
    if (strcasecmp(ns_rr_name(rr), owner.c_str()) != 0) continue;
    std::array<char, NS_MAXDNAME> text;
    int used = dn_expand(ns_msg_base(msg), ns_msg_end(msg), ns_rr_rdata(rr), text.data(),
                         static_cast<int>(text.size()));
    if (used < 0 || used != ns_rr_rdlen(rr)) return std::nullopt;
    auto name = Unescape(text.data());
    if (name && !name->empty() && *name != "." && name->size() <= kMaxNameBytes &&
        IsShownName(*name))
      return name;
  }
  return std::nullopt;
}

}  // namespace zarvent::probe
