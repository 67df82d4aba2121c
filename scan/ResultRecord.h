#pragma once
// One scanned address as plain facts: no display text. Every view, export and
// output format turns it into its own texts (ScanTexts.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DeviceKind.h"
#include "Ipv4Address.h"
#include "MacAddress.h"

namespace zarvent::scan {

// What the scan learnt about an address's presence. ArpOnly: no echo answer,
// but a device answered ARP for the address during this scan, so it is in use.
enum class Presence { Unreachable, Answered, ArpOnly };

// Where a host's name came from; None exactly when there is no name.
enum class NameSource { None, Resolver, Netbios, Mdns };

using MacAddress = probe::MacAddress;

// A MAC address seen for the record's address, with its maker.
struct SeenMac {
  MacAddress mac{};
  std::string vendor;  // empty when unknown
  bool operator==(const SeenMac&) const = default;
};

struct ResultRecord {
  int index = 0;        // 1 for the first address of its scan
  std::string address;  // as typed: what rows and files show
  // The same address as a number: what the inventory records and judges, so
  // that a notation never makes a device look moved.
  probe::Ipv4Address ip;
  Presence presence = Presence::Unreachable;
  // When the scan saw the address so, in Unix seconds (UTC): the moment it
  // was found present (the echo answer or the first ARP reply), else when
  // its wait ended. A scan records long after (a slow resolver), so the
  // inventory orders sightings by this, not by when they are recorded.
  // 0: not known, the time of recording stands for it.
  std::int64_t observedAt = 0;
  std::optional<double> rttMs;  // of the answer that counted
  std::string name;             // empty: none
  NameSource nameSource = NameSource::None;
  // Every MAC seen for the address during the scan: the one that answered
  // the echo first, else the first ARP reply's; two or more devices answering
  // for one address is an address conflict, unless they are one device's.
  std::vector<SeenMac> macs;
  // Set when the whole scan is judged (ResultStore::EndScan): the MACs are
  // one multi-homed device's interfaces. Until then several MACs count as a
  // conflict.
  bool oneDevice = false;
  // The DNS-SD service types the host announced ("_ipp._tcp"), and what kind
  // of device its facts make it, with the evidence.
  std::vector<std::string> services;
  KindVerdict kind;

  std::optional<MacAddress> Mac() const {
    if (macs.empty()) return std::nullopt;
    return macs.front().mac;
  }
  // Of Mac(); empty when unknown.
  std::string Vendor() const { return macs.empty() ? std::string() : macs.front().vendor; }

  bool Answered() const { return presence == Presence::Answered; }
  // Answered, or a device holds the address without answering ping.
  bool Present() const { return presence != Presence::Unreachable; }
  bool Conflict() const { return macs.size() > 1 && !oneDevice; }
  // Several MACs, all of one device with several interfaces on the link.
  bool MultiHomed() const { return macs.size() > 1 && oneDevice; }
};

}  // namespace zarvent::scan
