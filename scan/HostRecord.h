#pragma once
// Core: a complete fact sheet made into its row, the one place where a
// host's facts are judged: which name counts and where it came from, the
// MACs and their makers, the kind of device.
#include <functional>
#include <string>
#include <vector>

#include "HostFacts.h"
#include "ResultRecord.h"

namespace zarvent::scan {

// The maker of a network card; empty when unknown. Null: no makers.
using VendorOf = std::function<std::string(const MacAddress& mac)>;
// The form in which a name is shown (punycode decoded); null: as received.
using DisplayName = std::function<std::string(const std::string& name)>;

// Names: the resolver's first, where it has none the host's NetBIOS name,
// then its mDNS name. MACs: the neighbour entry's first, then the ARP
// replies', each once. The kind from the services, NetBIOS roles, the maker
// of the first MAC (unless set locally) and the echo TTL. An unreachable
// host's row holds its address alone.
ResultRecord RecordOf(const HostFacts& facts, const VendorOf& vendorOf,
                      const DisplayName& displayName);

// Each MAC with its maker.
std::vector<SeenMac> WithVendors(const std::vector<MacAddress>& macs, const VendorOf& vendorOf);

}  // namespace zarvent::scan
