// The neighbour table reader on any text: no crash, and a MAC only from a
// row that really names the address and is complete.
#include <arpa/inet.h>

#include <cstdlib>
#include <string_view>

#include "HostLookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto mac = zarvent::probe::FindInArpTable(text, inet_addr("10.0.0.2"));
  if (mac) {
    auto formatted = zarvent::probe::FormatMac(*mac);
    if (formatted.size() != 17) std::abort();
    if (text.find("10.0.0.2") == std::string_view::npos) std::abort();
  }
  return 0;
}
