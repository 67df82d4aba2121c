/*
 * Builds the fetcher list from whichever sources are set, and packs a failed lookup into a scan
 * failure.
 */
#include "HostFetchers.h"

namespace zarvent::scan {

std::vector<HostFetcher> HostFetchers(const ScanFetchers& sources) {
  std::vector<HostFetcher> fetchers;
  // A null source is skipped, so no fetcher wraps an empty function.
  if (sources.peerNames) fetchers.push_back(PeerAnswerFetcher(sources.peerNames));
  if (sources.hostName) fetchers.push_back(ResolverNameFetcher(sources.hostName));
  if (sources.macAddress) fetchers.push_back(NeighbourMacFetcher(sources.macAddress));
  return fetchers;
}

ScanFailure LookupFailure(ScanFact fact, const std::string& address, probe::SystemError error) {
  return {ScanStage::Lookup, std::move(error), fact, address};
}

}  // namespace zarvent::scan
