#pragma once
// The system's fetchers of host facts, as the window and the command line
// both scan with them: the resolver, the neighbour table, the IEEE vendor
// registry, the hosts' own NetBIOS and mDNS answers, decoded IDN names, the
// neighbour table's evidence of hosts that ignore ping.
#include <memory>

#include "PeerQuerierSlot.h"
#include "ScanRun.h"

namespace zarvent::scan {

// echo stays null: each program brings its own prober. peers: where the
// hosts' own names are asked, once a plan has had its querier made (the
// caller keeps it too, until the scan's session has ended, so that the
// scan's pending answers end on the caller's thread); null: nobody is asked.
// The vendor registry loads on the first lookup, on a lookup thread.
ScanFetchers SystemFetchers(std::shared_ptr<PeerQuerierSlot> peers);

}  // namespace zarvent::scan
