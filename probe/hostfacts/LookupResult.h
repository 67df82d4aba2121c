#pragma once
// What one lookup of a fact about a host gives: the fact, nothing (the network
// had no answer), or a local failure that says nothing about the host.
#include <optional>
#include <string>

#include "SystemError.h"

namespace zarvent::probe {

struct LookupResult {
  std::string value;                   // empty: no answer from the network
  std::optional<SystemError> failure;  // set: the lookup could not be made here

  static LookupResult Found(std::string v) { return {std::move(v), std::nullopt}; }
  static LookupResult NoAnswer() { return {}; }
  static LookupResult Failed(SystemError e) { return {{}, std::move(e)}; }
};

}  // namespace zarvent::probe
