#include "HostFetchers.h"

namespace zarvent::scan {

HostFetcher ResolverNameFetcher(std::function<probe::LookupResult(uint32_t ip)> hostName) {
  HostFetcher fetcher;
  fetcher.lookup = [hostName = std::move(hostName)](const ScanTarget& target) -> FactAnswer {
    probe::LookupResult name = hostName(target.ip);
    // A lookup that could not be made here says nothing about the host:
    // showing no name for it would report a local failure as a result.
    if (name.failure)
      return {nullptr, LookupFailure(ScanFact::ComputerName, target.address, *name.failure)};
    return {[value = std::move(name.value)](HostFacts& facts) { facts.resolverName = value; }, {}};
  };
  return fetcher;
}

}  // namespace zarvent::scan
