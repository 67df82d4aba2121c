#pragma once
// The system's fetchers of host facts, as the window and the command line
// both scan with them: the resolver, the neighbour table, the IEEE vendor
// registry, the hosts' own NetBIOS and mDNS answers, decoded IDN names, the
// neighbour table's evidence of hosts that ignore ping.
#include <memory>

#include "PeerNameQuerier.h"
#include "ScanRun.h"

namespace zarvent::scan {

// echo stays null: each program brings its own prober. peers: the querier to
// ask; null makes one on the first scan that asks, and a querier that cannot
// be made fails that scan. The vendor registry loads on the first lookup, on
// a lookup thread.
ScanFetchers SystemFetchers(std::shared_ptr<probe::PeerNameQuerier> peers = nullptr);

}  // namespace zarvent::scan
