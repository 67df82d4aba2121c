#pragma once
// One scanned address as plain facts: no display text. Every view, export and
// output format turns it into its own texts (ScanTexts.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "MacAddress.h"

namespace zarvent::scan {

// What the scan learnt about an address's presence. New ways of seeing a
// host (a neighbour-table answer without ping, say) get a value here.
enum class Presence { Unreachable, Answered };

// Where a host's name came from; None exactly when there is no name.
enum class NameSource { None, Resolver, Netbios, Mdns };

using MacAddress = probe::MacAddress;

struct ResultRecord {
  int index = 0;        // 1 for the first address of its scan
  uint32_t ip = 0;      // network byte order
  std::string address;  // as typed
  Presence presence = Presence::Unreachable;
  std::optional<double> rttMs;  // of the answer that counted
  std::string name;             // empty: none
  NameSource nameSource = NameSource::None;
  std::optional<MacAddress> mac;
  std::string vendor;  // of the MAC address; empty when unknown

  bool Answered() const { return presence == Presence::Answered; }
};

}  // namespace zarvent::scan
