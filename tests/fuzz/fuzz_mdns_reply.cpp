// Reverse-lookup replies from anyone, read with the resolver library: no
// crash, and a name it gives is bounded, printable UTF-8 and dot-free at its
// end; a query is never taken for its own answer.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "MdnsReverse.h"
#include "PrintableText.h"

using namespace zarvent::probe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t id = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
  // The seeds answer for 192.168.1.20.
  auto name = ParseReversePtrReply({data, size}, id, inet_addr("192.168.1.20"));
  if (name) {
    if (name->empty() || name->size() > 253 || name->back() == '.') std::abort();
    if (!IsShownName(*name)) std::abort();
  }
  if (size >= 6) {
    uint32_t ip;
    std::memcpy(&ip, data + 2, 4);
    auto query = BuildReversePtrQuery(ip, id);
    if (!query || ParseReversePtrReply(*query, id, ip)) std::abort();
  }
  return 0;
}
