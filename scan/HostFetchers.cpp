#include "HostFetchers.h"

namespace zarvent::scan {

std::vector<HostFetcher> HostFetchers(const ScanFetchers& sources) {
  std::vector<HostFetcher> fetchers;
  if (sources.peerNames) fetchers.push_back(PeerAnswerFetcher(sources.peerNames));
  if (sources.hostName) fetchers.push_back(ResolverNameFetcher(sources.hostName));
  if (sources.macAddress) fetchers.push_back(NeighbourMacFetcher(sources.macAddress));
  return fetchers;
}

std::string LookupFailureText(const char* fact, const std::string& address,
                              const probe::SystemError& e) {
  return std::string("无法查询") + fact + " (" + address + "): " + e.Message();
}

}  // namespace zarvent::scan
