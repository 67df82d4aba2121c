/*
 * Adapts a callback-style name query to a host fetcher: ask returns the query's own bool, and the
 * callback hands on a function holding a copy of the names.
 */
#include "HostFetchers.h"

namespace zarvent::scan {

HostFetcher PeerAnswerFetcher(
    std::function<bool(uint32_t ip, probe::PeerNameQuerier::Done done)> peerNames) {
  HostFetcher fetcher;
  fetcher.ask = [peerNames = std::move(peerNames)](const ScanTarget& target,
                                                   HostFetcher::Answer answer) {
    return peerNames(target.ip,
                     [answer = std::move(answer)](uint32_t, const probe::PeerNames& names) {
                       answer({[names](HostFacts& facts) { facts.peer = names; }, {}});
                     });
  };
  return fetcher;
}

}  // namespace zarvent::scan
