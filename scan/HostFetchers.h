#pragma once
// Core: the fetchers of a present host's facts. Each fills its own fields of
// the host's sheet (HostFacts.h) and answers exactly once, with its facts,
// with nothing, or with a failure of this machine that ends the scan. The
// scan run knows them only by this shape: a new fact is a new fetcher and a
// field of the sheet.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FactSheets.h"
#include "ScanFailure.h"
#include "ScanFetchers.h"
#include "ScanTarget.h"
#include "SystemError.h"

namespace zarvent::scan {

struct FactAnswer {
  FactFill fill;  // null: nothing learnt; writes only what it holds, so may run twice
  std::optional<ScanFailure> failure;  // set: the lookup could not be made here
};

struct HostFetcher {
  // A blocking lookup, run on the lookup pool after the host's blocking
  // fetchers listed before it.
  std::function<FactAnswer(const ScanTarget& target)> lookup;
  // Or a question answered later: asked as soon as the host is present,
  // answer runs once, on any thread. False: not asked, answer never runs.
  using Answer = std::function<void(FactAnswer answer)>;
  std::function<bool(const ScanTarget& target, Answer answer)> ask;
};

// The system resolver's name.
HostFetcher ResolverNameFetcher(std::function<probe::LookupResult(uint32_t ip)> hostName);
// The MAC of the kernel's neighbour entry.
HostFetcher NeighbourMacFetcher(std::function<probe::MacLookup(uint32_t ip)> macAddress);
// The host's own NetBIOS and mDNS answers.
HostFetcher PeerAnswerFetcher(
    std::function<bool(uint32_t ip, probe::PeerNameQuerier::Done done)> peerNames);

// The fetchers of the sources given, in the order their lookups run.
std::vector<HostFetcher> HostFetchers(const ScanFetchers& sources);

// A lookup of fact for address that could not be made here, for error.
ScanFailure LookupFailure(ScanFact fact, const std::string& address, probe::SystemError error);

}  // namespace zarvent::scan
