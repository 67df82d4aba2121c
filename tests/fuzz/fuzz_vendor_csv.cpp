// Registry files however damaged: every row given has a prefix of the asked
// width and a name that is trimmed, bounded and printable.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "PrintableText.h"
#include "VendorCsv.h"

using namespace zarvent::probe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // MA-L, MA-M or MA-S, chosen by the first byte.
  const int digits[] = {6, 7, 9};
  int hexDigits = digits[data[0] % 3];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  ForEachVendorRow(in, hexDigits, [&](uint64_t prefix, std::string_view name) {
    if (prefix >> (4 * hexDigits) != 0) std::abort();
    if (name.empty() || name.size() > kMaxVendorName || !IsPrintableUtf8(name)) std::abort();
    if (WithoutInvisible(name) != name) std::abort();
    if (name.front() == ' ' || name.back() == ' ') std::abort();
  });
  return 0;
}
