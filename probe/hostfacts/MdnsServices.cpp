/*
 * Builds the query for a host's service types and turns the reply into a short list of distinct
 * types. A reply must first pass IsPtrResponse; then each matching PTR target is expanded and
 * normalised by ServiceType, which drops targets of another form. A malformed record met on the
 * way discards the whole reply.
 */
#include "MdnsServices.h"

#include <arpa/nameser.h>
#include <resolv.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "MdnsReverse.h"

namespace zarvent::probe {
namespace {

constexpr int kCacheFlush = 0x8000;
constexpr std::size_t kMaxServiceName = 15;

bool IsServiceNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// "_ipp._tcp" from the presentation form "_IPP._tcp.local", or nothing. Any
// escape ("\." or "\ddd") has a backslash, which no accepted form holds.
std::optional<std::string> ServiceType(std::string_view target) {
  // Lower case first, so the suffix checks match any letter case and the caller's duplicate check
  // sees "_IPP" and "_ipp" as one type.
  std::string lower(target);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string_view text = lower;
  constexpr std::string_view kLocal = ".local";
  if (text.ends_with('.')) text.remove_suffix(1);
  if (!text.ends_with(kLocal)) return std::nullopt;
  text.remove_suffix(kLocal.size());
  if (!text.ends_with("._tcp") && !text.ends_with("._udp")) return std::nullopt;
  // Both suffixes are 5 characters long: "_ipp._tcp" leaves "_ipp". The size limits below count
  // the underscore, hence 2 to 16.
  std::string_view name = text.substr(0, text.size() - 5);
  if (name.size() < 2 || name.size() > kMaxServiceName + 1 || name[0] != '_') return std::nullopt;
  name.remove_prefix(1);
  // A dot is refused too, so a target with further labels before the protocol does not pass.
  if (!std::all_of(name.begin(), name.end(), IsServiceNameCharacter)) return std::nullopt;
  if (name.front() == '-' || name.back() == '-') return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<std::vector<uint8_t>> BuildServiceListQuery(uint16_t id) {
  return BuildMdnsPtrQuery(kServiceTypeList, id);
}

std::optional<std::vector<std::string>> ParseServiceListReply(std::span<const uint8_t> packet,
                                                              uint16_t id) {
  if (!IsPtrResponse(packet, id, kServiceTypeList)) return std::nullopt;
  ns_msg msg;
  if (ns_initparse(packet.data(), static_cast<int>(packet.size()), &msg) != 0) return std::nullopt;
  std::vector<std::string> types;
  const int count = std::min<int>(ns_msg_count(msg, ns_s_an), kMaxServiceRecords);
  for (int i = 0; i < count && types.size() < kMaxServiceTypes; ++i) {
    ns_rr rr;
    if (ns_parserr(&msg, ns_s_an, i, &rr) != 0) return std::nullopt;
    // The top class bit is masked off, so 0x8001 counts as class IN (1).
    if (ns_rr_type(rr) != ns_t_ptr || (ns_rr_class(rr) & ~kCacheFlush) != ns_c_in) continue;
    if (strcasecmp(ns_rr_name(rr), kServiceTypeList) != 0) continue;
    std::array<char, NS_MAXDNAME> text;
    int used = dn_expand(ns_msg_base(msg), ns_msg_end(msg), ns_rr_rdata(rr), text.data(),
                         static_cast<int>(text.size()));
    // The name must fill the record data exactly; leftover bytes mean a malformed record.
    if (used < 0 || used != ns_rr_rdlen(rr)) return std::nullopt;
    auto type = ServiceType(text.data());
    if (type && std::find(types.begin(), types.end(), *type) == types.end())
      types.push_back(std::move(*type));
  }
  return types;
}

}  // namespace zarvent::probe
