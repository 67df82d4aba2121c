#pragma once
// Core: the fact sheets of a scan's hosts while their facts come in, from
// any number of sources in any order. A sheet is complete when every answer
// it waits for has come (a source that gave up answers with nothing). Not
// locked: the scan run's mutex guards it.
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>

#include "HostFacts.h"

namespace zarvent::scan {

// Writes one source's own fields of a sheet.
using FactFill = std::function<void(HostFacts& facts)>;

class FactSheets {
 public:
  // Target i's sheet begins as facts and waits for `awaited` answers. With
  // none to wait for it is complete at once: given back, not kept.
  std::optional<HostFacts> Open(std::size_t i, HostFacts facts, int awaited);
  bool IsOpen(std::size_t i) const { return open_.count(i) > 0; }
  // The open sheet of i, or null.
  const HostFacts* Find(std::size_t i) const;
  // One of i's awaited answers: fill (null: nothing learnt) writes its
  // fields. The complete sheet, taken out, when it was the last; nothing
  // otherwise, and nothing for a sheet that is not open.
  std::optional<HostFacts> Answer(std::size_t i, const FactFill& fill);

 private:
  struct Sheet {
    HostFacts facts;
    int awaited = 0;
  };
  std::unordered_map<std::size_t, Sheet> open_;
};

}  // namespace zarvent::scan
