// Any bytes as a client's request to zarvent-icmp-helper: the parser must
// never crash, and whatever it accepts must lie within every bound, at a
// pace no faster than the helper's own; address chunks never add up to more
// than the request announced.
#include <cstdint>
#include <cstdlib>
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
  return 0;
}
