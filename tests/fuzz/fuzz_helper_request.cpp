// Any bytes as a client's request to zarvent-icmp-helper: the parser must
// never crash, and whatever it accepts must lie within every bound, at a
// pace no faster than the helper's own; address chunks never add up to more
// than the request announced. The same bytes, read as the helper's replies
// to that request, are checked as the client checks them: no result twice
// and none for an ARP-only request, no sighting outside the request or
// without ARP asked, no MAC twice for an address and no more than the bound
// of them. An ARP request's rate stays within the helper's bound.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "IcmpHelperProtocol.h"

using namespace zarvent::helper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  const std::size_t headerSize = sizeof(SweepRequestHeader);
  auto parsed = ParseSweepRequest(bytes.first(std::min(size, headerSize)));
  const auto* request = std::get_if<SweepRequest>(&parsed);
  if (!request) return 0;
  const auto& s = request->settings;
  if (request->count < 1 || request->count > kMaxSweepAddresses) std::abort();
  if (s.size < 0 || s.size > kMaxPayload || s.ttl < 1 || s.ttl > 255) std::abort();
  if (s.timeoutMs < 0 || s.timeoutMs > kMaxTimeoutMs || s.retries < 0 || s.retries > kMaxRetries)
    std::abort();
  if (s.flags != 0 && s.flags != 2) std::abort();
  if (s.maxFirstRequestsPerWindow < 1 ||
      s.maxFirstRequestsPerWindow > kHelperFirstRequestsPerWindow || s.firstRequestWindowMs < 1)
    std::abort();
  if (static_cast<long long>(s.maxFirstRequestsPerWindow) * kHelperWindowMs >
      static_cast<long long>(kHelperFirstRequestsPerWindow) * s.firstRequestWindowMs)
    std::abort();
  const bool arp = request->arp != ArpMode::kNone;
  if (arp ? request->arpRate < 1 || request->arpRate > kMaxArpRequestsPerSecond
          : request->arpRate != 0)
    std::abort();

  // The rest as chunks, each as long as its first byte says (in addresses).
  std::vector<uint32_t> addresses;
  std::span<const uint8_t> rest = bytes.subspan(headerSize);
  while (!rest.empty()) {
    std::size_t length = std::min<std::size_t>(rest.size() - 1, rest[0]);
    std::span<const uint8_t> chunk = rest.subspan(1, length);
    std::size_t before = addresses.size();
    bool taken = TakeAddressChunk(chunk, request->count, addresses);
    if (taken != (addresses.size() != before)) std::abort();
    if (taken && (chunk.size() % 4 != 0 || addresses.size() - before != chunk.size() / 4))
      std::abort();
    if (addresses.size() > request->count) std::abort();
    rest = rest.subspan(1 + length);
  }

  SweepReplies replies(request->count, request->arp);
  std::vector<bool> results(request->count, false);
  std::map<std::uint32_t, std::set<std::vector<std::uint8_t>>> macs;
  for (rest = bytes.subspan(headerSize); rest.size() >= sizeof(HelperReply);
       rest = rest.subspan(sizeof(HelperReply))) {
    HelperReply reply;
    std::memcpy(&reply, rest.data(), sizeof reply);
    auto taken = replies.Take(reply);
    if (taken == SweepReplies::Taken::kResult) {
      if (reply.type != kReplyResult || reply.index >= request->count || results[reply.index] ||
          request->arp == ArpMode::kArpOnly)
        std::abort();
      results[reply.index] = true;
    } else if (taken == SweepReplies::Taken::kSighting) {
      if (!arp || reply.type != kReplyArp || reply.index >= request->count) std::abort();
      std::vector<std::uint8_t> mac(reply.mac, reply.mac + 6);
      if ((mac[0] & 1) || std::all_of(mac.begin(), mac.end(), [](auto b) { return b == 0; }))
        std::abort();
      if (!macs[reply.index].insert(mac).second ||
          macs[reply.index].size() > zarvent::probe::kMaxMacsPerAddress)
        std::abort();
    }
    const auto seen = static_cast<std::size_t>(std::count(results.begin(), results.end(), true));
    const std::size_t expected = request->arp == ArpMode::kArpOnly ? 0 : request->count - seen;
    if (replies.left() != expected) std::abort();
  }
  return 0;
}
