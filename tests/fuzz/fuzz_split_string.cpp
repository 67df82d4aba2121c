// SplitString against a model written as the rule reads, on any text and any
// separator; the pieces must also never hold the separator.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "SplitString.h"

namespace {

std::vector<std::string> Model(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) return {std::string(text)};
  std::string rest(text);
  for (std::size_t p; (p = rest.find(sep)) != std::string::npos;) {
    if (p > 0) out.push_back(rest.substr(0, p));
    rest.erase(0, p + sep.size());
  }
  out.push_back(rest);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::size_t sepLen = std::min<std::size_t>(data[0] % 4, size - 1);
  std::string_view sep(reinterpret_cast<const char*>(data + 1), sepLen);
  std::string_view text(reinterpret_cast<const char*>(data + 1 + sepLen), size - 1 - sepLen);
  auto pieces = SplitString(text, sep);
  if (pieces != Model(text, sep)) std::abort();
  if (!sep.empty())
    for (const auto& piece : pieces)
      if (piece.find(sep) != std::string::npos) std::abort();
  return 0;
}
