#include "ScanPlan.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/route.h>

#include <atomic>
#include <string>

#include "PeerQuerierSlot.h"

using namespace zarvent;

namespace {

probe::Route Net(const char* destination, const char* mask, const char* gateway = "0.0.0.0") {
  probe::Route r;
  r.interface = "eth0";
  r.destination = ntohl(inet_addr(destination));
  r.mask = ntohl(inet_addr(mask));
  r.gateway = ntohl(inet_addr(gateway));
  r.flags = RTF_UP | (r.gateway ? RTF_GATEWAY : 0);
  return r;
}

// count addresses from first on, as the targets of a range or a list.
std::vector<scan::ScanTarget> Targets(const char* first, int count) {
  std::vector<scan::ScanTarget> targets;
  const uint32_t base = ntohl(inet_addr(first));
  for (int i = 0; i < count; ++i) {
    in_addr a{htonl(base + static_cast<uint32_t>(i))};
    targets.push_back({a.s_addr, inet_ntoa(a)});
  }
  return targets;
}

// A LAN of 192.168.1.0/24 with a router to everything else.
const std::vector<probe::Route> kLan{Net("192.168.1.0", "255.255.255.0"),
                                     Net("0.0.0.0", "0.0.0.0", "192.168.1.1")};

struct Asked {
  const char* first;
  int count;
  bool names = true, vendors = true, record = true;
};
struct Machine {
  int neighbourLimit = 1024;
  bool echoSeesArp = false;
  bool routes = true;
};
struct Planned {
  int perWindow;  // first requests per window; 0: not paced
  bool arpFirst, neighbourTable, resolver, peerQuerier, vendors, record;
};
struct Case {
  const char* what;
  Asked ask;
  Machine machine;
  Planned plan;
};

}  // namespace

// The window and the command line hand their asks to one function: the same
// ask on the same machine is the same scan, paced for the neighbour tables
// whoever asked.
TEST(ScanPlanTest, AsksToPlans) {
  const Case cases[] = {
      {"a /24 on the link: paced by half our table, which it stays under",
       {"192.168.1.0", 256},
       {},
       {512, false, true, true, true, true, true}},
      {"a /24 on the link with a small table of ours: 32 new addresses per window",
       {"192.168.1.0", 256},
       {64},
       {32, false, true, true, true, true, true}},
      {"a flat /16 behind the router: half of a router's default table",
       {"10.95.0.0", 65536},
       {4096},
       {512, false, true, true, true, true, true}},
      {"no route known: nothing to pace",
       {"10.95.0.0", 16},
       {1024, false, false},
       {0, false, true, true, true, true, true}},
      {"loopback resolves no neighbour",
       {"127.0.0.1", 4},
       {},
       {0, false, true, true, true, true, true}},
      {"an echo path with ARP of its own: ARP first, no neighbour table",
       {"192.168.1.1", 20},
       {1024, true},
       {512, true, false, true, true, true, true}},
      {"names off (-n): neither the resolver nor the hosts are asked",
       {"192.168.1.1", 20, false},
       {},
       {512, false, true, false, false, true, true}},
      {"no vendors, no record (--no-record)",
       {"192.168.1.1", 20, true, false, false},
       {},
       {512, false, true, true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scan::ScanAsk ask;
    ask.targets = Targets(c.ask.first, c.ask.count);
    ask.echo.timeoutMs = 500;
    ask.echo.retries = 0;
    ask.echo.arpRequestsPerSecond = 700;
    ask.names = c.ask.names;
    ask.vendors = c.ask.vendors;
    ask.record = c.ask.record;
    const scan::ScanMachine machine{c.machine.routes ? kLan : std::vector<probe::Route>{},
                                    c.machine.neighbourLimit, c.machine.echoSeesArp};
    const scan::ScanPlan plan = scan::PlanScan(ask, machine);

    ASSERT_EQ(plan.request.targets.size(), ask.targets.size());
    EXPECT_EQ(plan.request.targets.front().address, ask.targets.front().address);
    EXPECT_EQ(plan.request.targets.back().ip, ask.targets.back().ip);
    // What was asked of the echo requests stays; only the pace is added.
    const probe::EchoSettings& echo = plan.request.echo;
    EXPECT_EQ((std::array{echo.size, echo.timeoutMs, echo.ttl, echo.flags, echo.retries,
                          echo.arpRequestsPerSecond}),
              (std::array{56, 500, 64, 0, 0, 700}));
    EXPECT_EQ(echo.maxFirstRequestsPerWindow, c.plan.perWindow);
    EXPECT_EQ(echo.firstRequestWindowMs > 3000, c.plan.perWindow > 0);
    EXPECT_EQ(plan.arpFirst, c.plan.arpFirst);
    EXPECT_EQ(plan.neighbourTable, c.plan.neighbourTable);
    EXPECT_EQ(plan.resolver, c.plan.resolver);
    EXPECT_EQ(plan.peerQuerier, c.plan.peerQuerier);
    EXPECT_EQ(plan.vendors, c.plan.vendors);
    EXPECT_EQ(plan.record, c.plan.record);
  }
}

// The hosts' name queries wait no longer than the echo requests do, so a
// shorter wait shortens the whole scan; never past the querier's 800 ms, and
// never so short that a host on the link could not answer.
TEST(ScanPlanTest, NameQueriesWaitAsLongAsTheEchoWithinBounds) {
  const struct {
    int echoWaitMs;
    int peerWaitMs;
  } cases[] = {{1000, 800}, {10000, 800}, {800, 800}, {500, 500},
               {250, 250},  {100, 100},   {50, 100},  {1, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.echoWaitMs);
    scan::ScanAsk ask;
    ask.targets = Targets("192.168.1.1", 4);
    ask.echo.timeoutMs = c.echoWaitMs;
    const scan::ScanPlan plan = scan::PlanScan(ask, scan::ScanMachine{kLan});
    EXPECT_EQ(plan.peerWait, std::chrono::milliseconds(c.peerWaitMs));
  }
}

// A scan runs with the fetchers its plan asks for and no others, over the
// prober it was planned for.
TEST(ScanPlanTest, FetchersFollowThePlan) {
  class NoProber : public probe::EchoProber {
   public:
    std::optional<probe::SystemError> Sweep(std::span<const uint32_t>, const probe::EchoSettings&,
                                            const DoneFn&, const probe::StopSignal*) override {
      return std::nullopt;
    }
  } prober;
  scan::ScanFetchers all;
  all.hostName = [](uint32_t) { return probe::LookupResult{}; };
  all.macAddress = [](uint32_t) { return probe::MacLookup{}; };
  all.vendorOf = [](const probe::MacAddress&) { return std::string(); };
  all.peerNames = [](uint32_t, probe::PeerNameQuerier::Done) { return false; };
  all.displayName = [](const std::string& name) { return name; };
  all.neighbours = [] { return probe::NeighbourRead{}; };

  struct Row {
    scan::ScanPlan plan;
    bool hostName, peerNames, vendorOf, neighbours;
  };
  auto plan = [](bool names, bool vendors, bool arpFirst) {
    scan::ScanPlan p;
    p.resolver = p.peerQuerier = names;
    p.vendors = vendors;
    p.arpFirst = arpFirst;
    p.neighbourTable = !arpFirst;
    return p;
  };
  const Row rows[] = {
      {plan(true, true, false), true, true, true, true},
      {plan(false, true, false), false, false, true, true},
      {plan(true, false, false), true, true, false, true},
      {plan(true, true, true), true, true, true, false},
  };
  for (const Row& row : rows) {
    const scan::ScanFetchers f = scan::PlannedFetchers(row.plan, all, prober);
    EXPECT_EQ(f.echo, &prober);
    EXPECT_EQ(static_cast<bool>(f.hostName), row.hostName);
    EXPECT_EQ(static_cast<bool>(f.peerNames), row.peerNames);
    EXPECT_EQ(static_cast<bool>(f.vendorOf), row.vendorOf);
    EXPECT_EQ(static_cast<bool>(f.neighbours), row.neighbours);
    // Always: the MAC, and the form a name is shown in.
    EXPECT_TRUE(f.macAddress);
    EXPECT_TRUE(f.displayName);
  }
}

// A plan that asks nobody makes no querier (no sockets, no thread), and
// nobody is asked; one that asks makes it, for this scan and the later ones.
TEST(ScanPlanTest, QuerierMadeForAPlanThatAsks) {
  std::atomic<int> answers{0};
  scan::PeerQuerierSlot slot;
  // Over loopback only; whatever comes back is not looked at.
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  auto done = [&answers](uint32_t, const probe::PeerNames&) { ++answers; };
  scan::ScanPlan quiet;
  slot.Prepare(quiet);
  EXPECT_FALSE(slot.Ask(loopback, done));
  scan::ScanPlan asking;
  asking.peerQuerier = true;
  slot.Prepare(asking);
  EXPECT_TRUE(slot.Ask(loopback, done));
  slot.Prepare(asking);
  EXPECT_TRUE(slot.Ask(loopback, done));
}
