// Any bytes from any source against a table of outstanding probes: the reader
// must never crash, and a probe may only be finished by its own reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "EchoPacket.h"
#include "ProbeTable.h"

using namespace zarvent::probe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  bool withIp = data[0] & 1;
  uint32_t source;
  std::memcpy(&source, data + 1, 4);
  std::span<const uint8_t> packet(data + 5, size - 5);

  auto now = SteadyClock::now();
  auto expected = EchoRequestData(56);
  // Probes to 10.0.0.1..8 with sequence numbers 1..8 and the source's own
  // address among them, so that matching paths are reached.
  ProbeTable table(0x1234, withIp, expected);
  uint32_t targets[8];
  for (uint16_t i = 0; i < 8; ++i) {
    targets[i] = (data[0] & 2) && i == 0 ? source : (0x0a000001u + i);
    table.add(static_cast<uint16_t>(i + 1), {i, targets[i], now, now + std::chrono::seconds(1)});
  }

  auto msg = ParseIcmpPacket(packet, withIp, source);
  if (!msg) return 0;
  if (msg->data.size() > packet.size()) std::abort();
  auto done = table.accept(*msg, now);
  if (!done) return 0;
  // What finished a probe must be that probe's own reply.
  if (msg->kind != IcmpMessage::Kind::EchoReply) std::abort();
  if (done->target >= 8 || msg->peer != targets[done->target]) std::abort();
  if (msg->seq != done->target + 1) std::abort();
  if (withIp && msg->id != 0x1234) std::abort();
  if (msg->data.size() != expected.size() ||
      std::memcmp(msg->data.data(), expected.data(), expected.size()) != 0)
    std::abort();
  if (table.size() != 7) std::abort();
  return 0;
}
