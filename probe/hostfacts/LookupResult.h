#pragma once
// What one lookup of a fact about a host gives: the fact, nothing (the network
// had no answer), or a local failure that says nothing about the host.
#include <optional>
#include <string>

#include "MacAddress.h"
#include "SystemError.h"

namespace zarvent::probe {

struct LookupResult {
  std::string value;                   // empty: no answer from the network
  std::optional<SystemError> failure;  // set: the lookup could not be made here

  static LookupResult Found(std::string v) { return {std::move(v), std::nullopt}; }
  static LookupResult NoAnswer() { return {}; }
  static LookupResult Failed(SystemError e) { return {{}, std::move(e)}; }
};

// A MAC lookup's result: the address's bytes.
struct MacLookup {
  std::optional<MacAddress> mac;       // none: no answer from the network
  std::optional<SystemError> failure;  // set: the lookup could not be made here

  MacLookup() = default;
  MacLookup(std::optional<MacAddress> m, std::optional<SystemError> e)
      : mac(m), failure(std::move(e)) {}

  static MacLookup Found(const MacAddress& m) { return {m, std::nullopt}; }
  static MacLookup NoAnswer() { return {}; }
  static MacLookup Failed(SystemError e) { return {std::nullopt, std::move(e)}; }
};

}  // namespace zarvent::probe
