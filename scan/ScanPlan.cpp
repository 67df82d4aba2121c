/*
 * Settles what a scan runs with. ReadScanMachine samples the machine through the prober, PlanScan
 * combines that with the user's choices, and PlannedFetchers then strips the available fetchers
 * down to the plan.
 */
#include "ScanPlan.h"

#include <algorithm>

#include "NeighbourPace.h"

namespace zarvent::scan {

ScanPlan PlanScan(ScanAsk ask, const ScanMachine& machine) {
  std::vector<uint32_t> ips;
  ips.reserve(ask.targets.size());
  for (const ScanTarget& target : ask.targets) ips.push_back(target.ip);
  // Needs the addresses copied into ips, which must happen before ask.targets is moved into the
  // plan below.
  const NeighbourPace pace = PaceForNeighbourTables(ips, machine.routes, machine.neighbourLimit);

  ScanPlan plan;
  plan.request.targets = std::move(ask.targets);
  plan.request.echo = ask.echo;
  plan.request.echo.maxFirstRequestsPerWindow = pace.firstRequestsPerWindow;
  plan.request.echo.firstRequestWindowMs = pace.windowMs;
  // Exactly one of these two is set, so presence without an echo answer has a single source.
  plan.arpFirst = machine.echoSeesArp;
  plan.neighbourTable = !machine.echoSeesArp;
  plan.resolver = ask.names;
  plan.peerQuerier = ask.names;
  // An echo wait of 50 ms gives 100 ms here, 300 stays 300, and anything above the querier's
  // default timeout is cut to it.
  plan.peerWait = std::clamp(std::chrono::milliseconds(ask.echo.timeoutMs), kShortestPeerWait,
                             probe::PeerNameOptions{}.timeout);
  plan.vendors = ask.vendors;
  plan.record = ask.record;
  return plan;
}

ScanMachine ReadScanMachine(const probe::EchoProber& prober) {
  return {probe::ReadRouteTable(), probe::ReadNeighbourLimit(), prober.SeesArp()};
}

ScanFetchers PlannedFetchers(const ScanPlan& plan, ScanFetchers available,
                             probe::EchoProber& prober) {
  available.echo = &prober;
  // A null function switches its source off; macAddress and displayName stay whatever the plan
  // says.
  if (!plan.resolver) available.hostName = nullptr;
  if (!plan.peerQuerier) available.peerNames = nullptr;
  if (!plan.vendors) available.vendorOf = nullptr;
  if (!plan.neighbourTable) available.neighbours = nullptr;
  return available;
}

}  // namespace zarvent::scan
