/*
 * Keeps a countdown of outstanding answers beside each target's facts, so whichever source answers
 * last gets the finished facts back.
 */
#include "FactSheets.h"

namespace zarvent::scan {

std::optional<HostFacts> FactSheets::Open(std::size_t i, HostFacts facts, int awaited) {
  if (awaited <= 0) return facts;
  open_[i] = Sheet{std::move(facts), awaited};
  return std::nullopt;
}

const HostFacts* FactSheets::Find(std::size_t i) const {
  auto it = open_.find(i);
  return it == open_.end() ? nullptr : &it->second.facts;
}

std::optional<HostFacts> FactSheets::Answer(std::size_t i, const FactFill& fill) {
  auto it = open_.find(i);
  if (it == open_.end()) return std::nullopt;
  if (fill) fill(it->second.facts);
  if (--it->second.awaited > 0) return std::nullopt;
  // The facts are moved out first, because erase destroys the sheet that holds them.
  HostFacts complete = std::move(it->second.facts);
  open_.erase(it);
  return complete;
}

}  // namespace zarvent::scan
