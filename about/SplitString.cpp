#include "SplitString.h"

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::string_view rest = text;
  // An empty separator "occurs" everywhere; without this guard the loop would never end.
  if (!separator.empty()) {
    for (auto p = rest.find(separator); p != std::string_view::npos; p = rest.find(separator)) {
      if (p > 0) pieces.emplace_back(rest.substr(0, p));
      rest.remove_prefix(p + separator.size());
    }
  }
  pieces.emplace_back(rest);
  return pieces;
}
