// The ARP reply reader on any payload: no crash, and a reply only when the
// bytes say so, for us, from a unicast sender.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <span>

#include "ArpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zarvent::probe;
  const uint32_t ours = inet_addr("10.0.0.1");
  auto reply = ParseArpReply(std::span<const uint8_t>(data, size), ours);
  if (!reply) return 0;
  if (size < kArpPacketSize || data[6] != 0 || data[7] != 2) std::abort();
  if (std::memcmp(data + 24, &ours, 4) != 0) std::abort();
  if (reply->senderIp == ours || reply->senderIp == 0 || (reply->senderMac[0] & 1)) std::abort();
  if (std::memcmp(data + 8, reply->senderMac.data(), 6) != 0) std::abort();
  return 0;
}
