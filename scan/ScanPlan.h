#pragma once
// How a scan is put together, decided in one place for the window and the
// command line alike: from what the user asked and what this machine is like
// to what the session runs with. The plan is plain data; PlanScan is a pure
// function of its inputs.
#include <chrono>
#include <vector>

#include "EchoProber.h"
#include "NeighbourLimit.h"
#include "PeerNameQuerier.h"
#include "RouteTable.h"
#include "ScanRun.h"
#include "ScanTarget.h"

namespace zarvent::scan {

// A host on the link answers its name queries within milliseconds: even the
// shortest echo wait leaves this long for them.
inline constexpr std::chrono::milliseconds kShortestPeerWait{100};

// What the user asked for.
struct ScanAsk {
  std::vector<ScanTarget> targets;
  // Size, wait, TTL, flags, resends and the ARP rate; the pace is the plan's.
  probe::EchoSettings echo = kDefaultEchoSettings;
  bool names = true;    // the resolver and the hosts themselves (NetBIOS, mDNS) are asked
  bool vendors = true;  // the MACs' makers are wanted (they load the IEEE registry)
  bool record = true;   // a scan that ran to its end goes into the device inventory
};

// This machine as a scan's start finds it.
struct ScanMachine {
  std::vector<probe::Route> routes;
  int neighbourLimit = probe::kDefaultNeighbourLimit;  // our gc_thresh3
  // The echo path asks on-link targets by ARP first (packet sockets of its
  // own, or the helper) and reports what answered.
  bool echoSeesArp = false;
};

// What the session needs.
struct ScanPlan {
  // The targets, and the echo settings with the first requests paced for the
  // neighbour tables that must resolve them.
  ScanRequest request;
  // On-link targets are asked by ARP first; their replies tell who holds an
  // address without answering ping.
  bool arpFirst = false;
  // Without ARP of our own, the kernel's neighbour table tells it instead.
  bool neighbourTable = false;
  bool resolver = false;
  // The hosts are asked for their names and services by a name querier
  // (NetBIOS node status, mDNS reverse name and service list), which must
  // outlive the session.
  bool peerQuerier = false;
  // How long the querier waits for a host's answers: as long as the echo
  // wait, between kShortestPeerWait and the querier's own 800 ms. A user who
  // asks for a shorter wait wants the scan shorter, names included.
  std::chrono::milliseconds peerWait = probe::PeerNameOptions{}.timeout;
  bool vendors = false;
  bool record = false;
};

ScanPlan PlanScan(ScanAsk ask, const ScanMachine& machine);

// The routes and the neighbour limit as they are now, and whether prober
// asks by ARP first.
ScanMachine ReadScanMachine(const probe::EchoProber& prober);

// The fetchers a planned scan runs with, out of the ones a program has (the
// system's, or a test's): prober for the echo requests, and none of those the
// plan does not ask for.
ScanFetchers PlannedFetchers(const ScanPlan& plan, ScanFetchers available,
                             probe::EchoProber& prober);

}  // namespace zarvent::scan
