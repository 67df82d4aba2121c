// Service type lists from anyone, read with the resolver library: no crash,
// and what it gives is bounded, each type once, in the one form
// "_name._tcp" or "_name._udp" of lower-case ASCII; a query is never taken
// for its own answer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MdnsServices.h"
#include "PrintableText.h"

using namespace zarvent::probe;

namespace {

bool WellFormed(const std::string& type) {
  if (type.size() < 7 || type.size() > 21 || type[0] != '_') return false;
  const std::string protocol = type.substr(type.size() - 5);
  if (protocol != "._tcp" && protocol != "._udp") return false;
  const std::string name = type.substr(1, type.size() - 6);
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t id = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
  if (auto types = ParseServiceListReply({data, size}, id)) {
    if (types->size() > kMaxServiceTypes) std::abort();
    for (std::size_t i = 0; i < types->size(); ++i) {
      const std::string& type = (*types)[i];
      if (!WellFormed(type) || !IsPrintableAscii(type)) std::abort();
      if (std::find(types->begin(), types->begin() + static_cast<std::ptrdiff_t>(i), type) !=
          types->begin() + static_cast<std::ptrdiff_t>(i))
        std::abort();
    }
  }
  auto query = BuildServiceListQuery(id);
  if (!query || ParseServiceListReply(*query, id)) std::abort();
  return 0;
}
