/*
 * Builds, checks and tracks the messages of one sweep. MakeSweepRequest clamps the client's
 * settings into the ranges that ParseSweepRequest demands, but passes count through as given;
 * ParseSweepRequest refuses bad fields instead of correcting them, then applies WithHelperPace.
 * TakeAddressChunk then collects the addresses in a vector that the caller keeps between calls. On
 * the way back, SweepReplies remembers which results and MACs it has accepted, so one object must
 * see all replies of a sweep.
 */
#include "IcmpHelperProtocol.h"

#include <algorithm>
#include <cstring>

namespace zarvent::helper {
namespace {

bool Within(std::int32_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

}  // namespace

probe::EchoSettings WithHelperPace(probe::EchoSettings settings) {
  const std::int64_t n = settings.maxFirstRequestsPerWindow;
  const std::int64_t w = settings.firstRequestWindowMs;
  // The client's pace is kept when it is no faster than ours (n / w at
  // most ours), in bursts no larger than ours.
  if (n > 0 && w > 0 && n * kHelperWindowMs <= kHelperFirstRequestsPerWindow * w) {
    // Shrinks the burst at the same rate, with the window rounded up so that it never gets faster:
    // 3000 per 1000 ms becomes 1024 per 342 ms (341.3 exactly).
    if (n > kHelperFirstRequestsPerWindow) {
      settings.maxFirstRequestsPerWindow = kHelperFirstRequestsPerWindow;
      settings.firstRequestWindowMs =
          static_cast<int>((kHelperFirstRequestsPerWindow * w + n - 1) / n);
    }
    return settings;
  }
  // Reached by a faster pace and also by no pace at all, so zeros do not mean unlimited here.
  settings.maxFirstRequestsPerWindow = kHelperFirstRequestsPerWindow;
  settings.firstRequestWindowMs = kHelperWindowMs;
  return settings;
}

std::variant<SweepRequest, RequestFault> ParseSweepRequest(std::span<const std::uint8_t> message) {
  SweepRequestHeader h;
  // The exact size must be settled before the copy below reads the header.
  if (message.size() != sizeof h) return RequestFault::kSize;
  std::memcpy(&h, message.data(), sizeof h);
  if (h.magic != kIcmpHelperMagic) return RequestFault::kMagic;
  if (h.count < 1 || h.count > kMaxSweepAddresses) return RequestFault::kCount;
  if (!Within(h.size, 0, kMaxPayload)) return RequestFault::kPayload;
  if (!Within(h.timeoutMs, 0, kMaxTimeoutMs)) return RequestFault::kTimeout;
  if (!Within(h.ttl, 1, 255)) return RequestFault::kTtl;
  if (h.flags != 0 && h.flags != 2) return RequestFault::kFlags;
  if (!Within(h.retries, 0, kMaxRetries)) return RequestFault::kRetries;
  if (!Within(h.maxInFlight, 0, kMaxSweepAddresses)) return RequestFault::kInFlight;
  // Both zero or both in range; a count without a window, or the reverse, is refused.
  const bool noPace = h.firstRequestsPerWindow == 0 && h.windowMs == 0;
  const bool pace = Within(h.firstRequestsPerWindow, 1, kMaxSweepAddresses) &&
                    Within(h.windowMs, 1, kMaxWindowMs);
  if (!noPace && !pace) return RequestFault::kPace;
  if (!Within(h.arp, 0, 2)) return RequestFault::kArp;
  if (h.arp == 0 ? h.arpRate != 0 : !Within(h.arpRate, 1, kMaxArpRequestsPerSecond))
    return RequestFault::kArpRate;
  SweepRequest request;
  // The range check on arp above is what makes this cast yield a named mode.
  request.arp = static_cast<ArpMode>(h.arp);
  request.arpRate = h.arpRate;
  request.count = h.count;
  request.settings.size = h.size;
  request.settings.timeoutMs = h.timeoutMs;
  request.settings.ttl = h.ttl;
  request.settings.flags = h.flags;
  request.settings.retries = h.retries;
  request.settings.maxInFlight = h.maxInFlight;
  request.settings.maxFirstRequestsPerWindow = h.firstRequestsPerWindow;
  request.settings.firstRequestWindowMs = h.windowMs;
  request.settings = WithHelperPace(request.settings);
  return request;
}

bool TakeAddressChunk(std::span<const std::uint8_t> message, std::uint32_t expected,
                      std::vector<std::uint32_t>& addresses) {
  constexpr std::size_t kAddress = sizeof(std::uint32_t);
  if (message.empty() || message.size() % kAddress != 0) return false;
  const std::size_t count = message.size() / kAddress;
  // The size comparison comes first because the unsigned subtraction would wrap otherwise. With
  // 5000 expected and 4096 held, a chunk of 904 fits and one of 905 is refused, leaving addresses
  // untouched.
  if (count > kAddressesPerChunk || addresses.size() > expected ||
      count > expected - addresses.size())
    return false;
  const std::size_t start = addresses.size();
  addresses.resize(start + count);
  std::memcpy(addresses.data() + start, message.data(), message.size());
  return true;
}

SweepRequestHeader MakeSweepRequest(std::uint32_t count, const probe::EchoSettings& s, ArpMode arp,
                                    int arpRate) {
  // The client's values the helper would refuse are brought into its bounds,
  // as the kernel would treat them.
  auto clamp = [](int v, int low, int high) { return v < low ? low : v > high ? high : v; };
  SweepRequestHeader h{};
  h.magic = kIcmpHelperMagic;
  h.count = count;
  h.size = clamp(s.size, 0, kMaxPayload);
  h.timeoutMs = clamp(s.timeoutMs, 0, kMaxTimeoutMs);
  int ttl = s.ttl & 0xff;  // low 8 bits are sent; 0 goes out as 1
  h.ttl = ttl == 0 ? 1 : ttl;
  h.flags = (s.flags & 0x02) ? 2 : 0;
  h.retries = clamp(s.retries, 0, kMaxRetries);
  h.maxInFlight = clamp(s.maxInFlight, 0, static_cast<int>(kMaxSweepAddresses));
  // If either value is zero or negative, both fields stay 0, the one form of "no pace" that
  // ParseSweepRequest accepts.
  if (s.maxFirstRequestsPerWindow > 0 && s.firstRequestWindowMs > 0) {
    h.firstRequestsPerWindow =
        clamp(s.maxFirstRequestsPerWindow, 1, static_cast<int>(kMaxSweepAddresses));
    h.windowMs = clamp(s.firstRequestWindowMs, 1, kMaxWindowMs);
  }
  h.arp = static_cast<std::int32_t>(arp);
  if (arpRate <= 0) arpRate = probe::kDefaultArpRequestsPerSecond;
  // Without ARP the rate must be exactly 0, or ParseSweepRequest refuses the request, so the
  // default set above is dropped.
  h.arpRate = arp == ArpMode::kNone ? 0 : clamp(arpRate, 1, kMaxArpRequestsPerSecond);
  return h;
}

SweepReplies::Taken SweepReplies::Take(const HelperReply& reply) {
  if (reply.type == kReplyResult) {
    // left_ starts at 0 in this mode, so counting a result down would wrap it.
    if (arp_ == ArpMode::kArpOnly) return Taken::kRefused;
    if (reply.index >= reported_.size() || reported_[reply.index]) return Taken::kRefused;
    reported_[reply.index] = true;
    --left_;
    return Taken::kResult;
  }
  if (reply.type != kReplyArp) return Taken::kOther;
  if (arp_ == ArpMode::kNone || reply.index >= reported_.size()) return Taken::kRefused;
  probe::MacAddress mac;
  std::memcpy(mac.data(), reply.mac, mac.size());
  if (!probe::IsHostMac(mac)) return Taken::kRefused;
  // May create the entry, so it comes after the index and MAC checks; refused replies cannot grow
  // the map.
  auto& seen = macs_[reply.index];
  if (seen.size() >= probe::kMaxMacsPerAddress ||
      std::find(seen.begin(), seen.end(), mac) != seen.end())
    return Taken::kRefused;
  seen.push_back(mac);
  return Taken::kSighting;
}

}  // namespace zarvent::helper
