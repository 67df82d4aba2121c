/*
 * Wraps a MAC lookup as a host fetcher: a failure becomes an answer with nothing to apply,
 * anything else a function that stores the lookup's result.
 */
#include "HostFetchers.h"

namespace zarvent::scan {

HostFetcher NeighbourMacFetcher(std::function<probe::MacLookup(uint32_t ip)> macAddress) {
  HostFetcher fetcher;
  fetcher.lookup = [macAddress = std::move(macAddress)](const ScanTarget& target) -> FactAnswer {
    probe::MacLookup mac = macAddress(target.ip);
    if (mac.failure)
      return {nullptr, LookupFailure(ScanFact::MacAddress, target.address, *mac.failure)};
    return {[found = mac.mac](HostFacts& facts) { facts.neighbourMac = found; }, {}};
  };
  return fetcher;
}

}  // namespace zarvent::scan
