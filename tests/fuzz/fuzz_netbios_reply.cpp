// Node-status replies from anyone: the reader must never read past the packet,
// a name it gives is what the scanner may show as it is, and the roles come
// only with a name.
#include <cstdint>
#include <cstdlib>

#include "NetbiosStatus.h"

using namespace zarvent::probe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The packet's own id as the expected one, so the parser goes past it.
  uint16_t id = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
  auto name = ParseNodeStatusReply({data, size}, id);
  if (name) {
    if (name->empty() || name->size() > 15) std::abort();
    if (name->back() == ' ') std::abort();
    for (char c : *name) {
      if (c < 0x20 || c > 0x7e || (c >= 'a' && c <= 'z')) std::abort();
    }
  }
  // The roles come with exactly the replies that give a name.
  auto status = ParseNodeStatus({data, size}, id);
  if (status.has_value() != name.has_value() || (status && status->name != *name)) std::abort();
  // Our own query is never an answer.
  if (ParseNodeStatusReply(BuildNodeStatusQuery(id), id)) std::abort();
  return 0;
}
