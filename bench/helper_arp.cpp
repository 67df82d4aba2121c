// The time of one sweep of a /24 through zarvent-icmp-helper with ARP asked
// as well and without, side by side, at the scan's default settings and its
// pace for the neighbour tables; each sweep from an empty neighbour table.
// Prints every round, the medians and their ratio, and what each sweep saw
// (answers; sightings and addresses sighted). Run in the lab's scanner
// namespace (bench/helper_arp.sh):
//
//   zarvent-helper-arp-bench HELPER PREFIX ROUNDS
//
// PREFIX: three octets of the /24, e.g. 10.77.6
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "HelperSweeper.h"
#include "ScanPlan.h"

namespace {

using namespace zarvent;
using Clock = std::chrono::steady_clock;

struct Round {
  double ms = 0;
  int answered = 0, sightings = 0, sighted = 0;
};

Round SweepOnce(probe::HelperSweeper& sweeper, const std::vector<uint32_t>& targets,
                const probe::EchoSettings& settings, bool arp) {
  // Every sweep starts as a scan does on a quiet LAN: nothing known.
  if (std::system("ip -4 neigh flush all >/dev/null 2>&1") != 0)
    std::fputs("flush failed\n", stderr);
  Round round;
  std::set<std::size_t> sighted;
  if (arp)
    sweeper.SetArpObserver([&](const probe::ArpSighting& s) {
      ++round.sightings;
      sighted.insert(s.target);
    });
  else
    sweeper.SetArpObserver(nullptr);
  const auto start = Clock::now();
  auto error = sweeper.Sweep(
      targets, settings,
      [&](std::size_t, const probe::EchoResult& r) { round.answered += r.status == 0; }, nullptr);
  round.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (error) std::fprintf(stderr, "sweep: %s\n", error->Message().c_str());
  round.sighted = static_cast<int>(sighted.size());
  return round;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: zarvent-helper-arp-bench HELPER PREFIX ROUNDS\n", stderr);
    return 2;
  }
  const int rounds = std::atoi(argv[3]);
  auto started = probe::HelperSweeper::Start(argv[1]);
  if (auto* failure = std::get_if<probe::SystemError>(&started)) {
    std::fprintf(stderr, "%s\n", failure->Message().c_str());
    return 1;
  }
  auto& sweeper = *std::get<std::unique_ptr<probe::HelperSweeper>>(started);
  if (!sweeper.SeesArp()) std::fputs("the helper cannot ask by ARP here\n", stderr);

  // As the window and zarvent-scan plan a scan of the /24.
  scan::ScanAsk ask;
  for (int host = 1; host <= 254; ++host) {
    const std::string address = std::string(argv[2]) + "." + std::to_string(host);
    ask.targets.push_back({inet_addr(address.c_str()), address});
  }
  const scan::ScanPlan plan = scan::PlanScan(std::move(ask), scan::ReadScanMachine(sweeper));
  std::vector<uint32_t> targets;
  for (const scan::ScanTarget& target : plan.request.targets) targets.push_back(target.ip);
  const probe::EchoSettings& settings = plan.request.echo;
  std::printf("/24 through the helper: wait %d ms, %d resend(s), pace %d per %d ms\n",
              settings.timeoutMs, settings.retries, settings.maxFirstRequestsPerWindow,
              settings.firstRequestWindowMs);
  std::printf("round  echo only ms  answered   with ARP ms  answered  sightings  sighted\n");
  std::vector<double> echoOnly, withArp;
  for (int i = 0; i < rounds; ++i) {
    // Alternating which goes first, so neither always follows the other.
    Round plain, arp;
    if (i % 2 == 0) {
      plain = SweepOnce(sweeper, targets, settings, false);
      arp = SweepOnce(sweeper, targets, settings, true);
    } else {
      arp = SweepOnce(sweeper, targets, settings, true);
      plain = SweepOnce(sweeper, targets, settings, false);
    }
    echoOnly.push_back(plain.ms);
    withArp.push_back(arp.ms);
    std::printf("%5d  %12.1f  %8d   %11.1f  %8d  %9d  %7d\n", i + 1, plain.ms, plain.answered,
                arp.ms, arp.answered, arp.sightings, arp.sighted);
  }
  const double a = Median(echoOnly), b = Median(withArp);
  std::printf(
      "median: echo only %.1f ms, with ARP %.1f ms, ratio %.3f (target: no measurable "
      "difference)\n",
      a, b, b / a);
  return 0;
}
