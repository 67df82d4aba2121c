#pragma once
// Core: the fact sheet of one present host: everything a scan learnt of it,
// each source's facts in fields of their own. RecordOf (HostRecord.h) makes
// its row; the sources know nothing of rows, names' rules or kinds.
#include <optional>
#include <string>
#include <vector>

#include "PeerNameQuerier.h"
#include "ResultRecord.h"

namespace zarvent::scan {

struct HostFacts {
  std::string address;          // as typed
  probe::Ipv4Address ip;        // the same address as a number
  std::int64_t observedAt = 0;  // Unix seconds: when the address was found present
  // The echo verdict: Answered with the answer's round trip and TTL (0: not
  // known); ArpOnly when a device holds the address without answering.
  Presence presence = Presence::Unreachable;
  std::optional<double> rttMs;
  int ttl = 0;
  // The system resolver's name; empty: none.
  std::string resolverName;
  // The kernel's neighbour entry (or this machine's own interface): the MAC
  // that answered the echo.
  std::optional<MacAddress> neighbourMac;
  // The distinct MACs of ARP replies for the address until the sheet was
  // complete, in the order they came.
  std::vector<MacAddress> arpMacs;
  // What the host said of itself: its NetBIOS and mDNS names, services,
  // NetBIOS roles; nothing where it did not answer.
  probe::PeerNames peer;
};

}  // namespace zarvent::scan
