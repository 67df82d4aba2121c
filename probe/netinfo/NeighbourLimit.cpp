/*
 * Reads the kernel's neighbour table limit and derives from it how many on-link probes may be
 * unanswered at once.
 */
#include "NeighbourLimit.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <fstream>

namespace zarvent::probe {

std::optional<int> ParseNeighbourLimit(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checked before the range error: from_chars consumes every digit even when the value overflows,
  // so trailing text is refused in both cases.
  if (end != text.data() + text.size()) return {};
  if (ec == std::errc::result_out_of_range) return INT_MAX;
  if (ec != std::errc() || value == 0) return {};
  return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
}

int ReadNeighbourLimit(const std::string& path) {
  std::ifstream in(path);
  char text[64];
  in.read(text, sizeof text);
  auto limit = ParseNeighbourLimit(std::string_view(text, static_cast<std::size_t>(in.gcount())));
  return limit.value_or(kDefaultNeighbourLimit);
}

int OnLinkProbesInFlight(int neighbourLimit) {
  // A limit of 1024 allows 512 probes; a limit of 20 would give 10 and is raised to 16.
  return std::max(neighbourLimit / 2, kMinOnLinkProbesInFlight);
}

}  // namespace zarvent::probe
