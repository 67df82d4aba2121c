// Echo sweeps through zarvent-icmp-helper: the real helper (as root, and as
// nobody with and without the file capability) and fakes that answer wrongly
// or not at all. The real helper only sweeps inside network namespaces of the
// test's own.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FakeIcmpHelper.h"
#include "FreshNetns.h"
#include "HelperProcess.h"
#include "HelperSweeper.h"
#include "IcmpHelperProtocol.h"
#include "IpStatus.h"
#include "OpenEchoProber.h"
#include "PrivilegeFixtures.h"

using namespace zarvent::probe;
using namespace zarvent::fakes;
using namespace zarvent::helper;

namespace {

void ExpectClean(const std::optional<std::string>& report) {
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  if (*report == "SKIP file capability")
    GTEST_SKIP() << "file capabilities do not work in the temporary folder";
  EXPECT_EQ(*report, "");
}

const EchoSettings kQuick{56, 1000, 64, 0, 0};

struct Swept {
  std::map<std::size_t, EchoResult> results;
  int reports = 0;
  std::optional<SystemError> error;
};

Swept SweepWith(EchoProber& prober, const std::vector<const char*>& addresses,
                EchoSettings settings = kQuick, const StopSignal* stop = nullptr) {
  std::vector<uint32_t> targets;
  for (const char* a : addresses) targets.push_back(inet_addr(a));
  Swept swept;
  swept.error = prober.Sweep(
      targets, settings,
      [&](std::size_t target, const EchoResult& r) {
        swept.results[target] = r;
        ++swept.reports;
      },
      stop);
  return swept;
}

std::unique_ptr<HelperSweeper> Started(const std::string& path, std::string& r) {
  auto started = HelperSweeper::Start(path);
  if (auto* failure = std::get_if<SystemError>(&started)) {
    r += "Start: " + failure->Message() + "; ";
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<HelperSweeper>>(started));
}

// Loopback answers, an address without a route does not; each reported once,
// and the helper gone with all its descriptors afterwards.
std::string SweepLoopbackAndNoRoute(const std::string& helper) {
  std::string r;
  int before = OpenDescriptorCount();
  auto sweeper = Started(helper, r);
  if (!sweeper) return r;
  Swept swept = SweepWith(*sweeper, {"127.0.0.1", "127.0.0.2", "10.99.0.1"});
  NETNS_EXPECT(!swept.error, r);
  NETNS_EXPECT(swept.reports == 3, r);
  NETNS_EXPECT(swept.results[0].status == kIpSuccess && swept.results[0].dataSize == 56, r);
  NETNS_EXPECT(swept.results[1].status == kIpSuccess && swept.results[1].ttl > 0, r);
  NETNS_EXPECT(swept.results[2].status != kIpSuccess, r);
  NETNS_EXPECT(OpenDescriptorCount() == before, r);
  NETNS_EXPECT(!HasChildren(), r);
  return r;
}

TEST(HelperSweeperTest, RootSweepsThroughTheHelperAndNothingIsLeftBehind) {
  ExpectClean(RunInFreshNetns([] { return SweepLoopbackAndNoRoute(ZARVENT_ICMP_HELPER); }));
}

TEST(HelperSweeperTest, HelperWithoutCapabilityTellsAnOrdinaryUserEperm) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string helper = folder.Copy(ZARVENT_ICMP_HELPER, kIcmpHelperName);
  ASSERT_FALSE(helper.empty());
  ExpectClean(RunInFreshNetns([&] {
    std::string r;
    if (!BecomeNobody()) return std::string("could not become nobody");
    auto started = HelperSweeper::Start(helper);
    auto* error = std::get_if<SystemError>(&started);
    NETNS_EXPECT(error && error->err == EPERM, r);
    NETNS_EXPECT(error && error->Message().find(helper) != std::string::npos, r);
    NETNS_EXPECT(!HasChildren(), r);
    return r;
  }));
}

// The installed arrangement: a user without any capability, the helper with
// cap_net_raw on the file. While it sweeps, that user can look into neither
// its descriptors nor its environment, and only the helper holds anything.
TEST(HelperSweeperTest, HelperWithFileCapabilityServesAnOrdinaryUserAndKeepsItsProcessShut) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set a file capability";
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string helper = CapableCopy(folder, ZARVENT_ICMP_HELPER, kIcmpHelperName);
  ExpectClean(RunInFreshNetns([&] {
    if (helper.empty()) return std::string("SKIP file capability");
    // A link where requests vanish: a sweep there runs for its whole wait.
    std::string r;
    NETNS_EXPECT(Shell("ip link add zsilent0 type veth peer name zsilent1 && "
                       "ip addr add 10.77.0.1/24 dev zsilent0 && ip link set zsilent0 up && "
                       "ip neigh add 10.77.0.2 lladdr 02:00:00:00:00:02 dev zsilent0"),
                 r);
    if (!BecomeNobody()) return std::string("could not become nobody");
    NETNS_EXPECT(socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) < 0 && errno == EPERM, r);
    r += SweepLoopbackAndNoRoute(helper);
    auto sweeper = Started(helper, r);
    if (!sweeper) return r;
    Swept swept;
    std::thread sweep([&] { swept = SweepWith(*sweeper, {"10.77.0.2"}, {56, 2000, 64, 0, 0}); });
    std::vector<pid_t> children;
    for (int i = 0; i < 200 && children.empty(); ++i) {
      children = ChildProcesses();
      if (children.empty()) usleep(5'000);
    }
    NETNS_EXPECT(children.size() == 1, r);
    for (pid_t pid : children) {
      const std::string proc = "/proc/" + std::to_string(pid);
      // Wait for the helper's own program (not the spawning copy of us) and its drop.
      for (int i = 0; i < 200 && (StatusField("Name", proc + "/status") != "zarvent-icmp-he" ||
                                  StatusField("CapPrm", proc + "/status") != "0000000000000000");
           ++i)
        usleep(5'000);
      NETNS_EXPECT(StatusField("Name", proc + "/status") == "zarvent-icmp-he", r);
      NETNS_EXPECT(StatusField("CapEff", proc + "/status") == "0000000000000000", r);
      DIR* fds = opendir((proc + "/fd").c_str());
      NETNS_EXPECT(!fds && errno == EACCES, r);
      if (fds) closedir(fds);
      std::ifstream environ(proc + "/environ");
      NETNS_EXPECT(!environ.is_open(), r);
    }
    NETNS_EXPECT(StatusField("CapEff") == "0000000000000000", r);
    sweep.join();
    NETNS_EXPECT(!swept.error && swept.reports == 1 && swept.results[0].status == kIpReqTimedOut,
                 r);
    return r;
  }));
}

TEST(HelperSweeperTest, StopEndsTheSweepAndTheHelperAtOnce) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(Shell("echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all"), r);
    auto sweeper = Started(ZARVENT_ICMP_HELPER, r);
    if (!sweeper) return r;
    StopSignal stop;
    std::thread raiser([&] {
      usleep(300'000);
      stop.raise();
    });
    auto started = std::chrono::steady_clock::now();
    Swept swept = SweepWith(*sweeper, {"127.0.0.1", "127.0.0.2"}, {56, 60000, 64, 0, 0}, &stop);
    auto took = std::chrono::steady_clock::now() - started;
    raiser.join();
    NETNS_EXPECT(!swept.error && swept.reports == 0, r);
    NETNS_EXPECT(took < std::chrono::seconds(5), r);
    NETNS_EXPECT(!HasChildren(), r);
    return r;
  }));
}

// Echo requests and nothing else leave the namespace: no other ICMP type, no
// UDP or TCP, and no more IP packets than requests.
TEST(HelperSweeperTest, TheHelperSendsNothingButEchoRequests) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(Shell("echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all"), r);
    auto sweeper = Started(ZARVENT_ICMP_HELPER, r);
    if (!sweeper) return r;
    auto before = SnmpCounters();
    Swept swept = SweepWith(*sweeper, {"127.0.0.1", "127.0.0.2", "127.0.0.3"},
                            {1000, 300, 7, 2, 1});  // one resend each
    auto after = SnmpCounters();
    NETNS_EXPECT(!swept.error && swept.reports == 3, r);
    std::vector<std::string> icmp = ChangedCounters(before, after, "Icmp:Out");
    std::vector<std::string> expected = {"Icmp:OutEchos +6", "Icmp:OutMsgs +6"};
    NETNS_EXPECT(icmp == expected, r);
    // OutRequests, and OutTransmits where the kernel counts it: six packets.
    std::vector<std::string> ip = ChangedCounters(before, after, "Ip:Out");
    NETNS_EXPECT(std::find(ip.begin(), ip.end(), "Ip:OutRequests +6") != ip.end(), r);
    for (const std::string& c : ip) NETNS_EXPECT(c.ends_with(" +6"), r);
    NETNS_EXPECT(ChangedCounters(before, after, "Udp:Out").empty(), r);
    NETNS_EXPECT(ChangedCounters(before, after, "Tcp:Out").empty(), r);
    if (!r.empty())
      for (const std::string& c : ChangedCounters(before, after, "")) r += "(" + c + ") ";
    return r;
  }));
}

struct FakeRow {
  const char* mode;
  bool startFails;  // else the sweep does
  int error;
};

void PrintTo(const FakeRow& row, std::ostream* out) { *out << row.mode; }

class FakeHelperTest : public testing::TestWithParam<FakeRow> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    fake_ = folder_.Link(ZARVENT_FAKE_ICMP_HELPER, GetParam().mode);
    ASSERT_FALSE(fake_.empty());
  }
  SharedTempFolder folder_;
  std::string fake_;
};

// Each wrong answer is refused within the time allowed, and neither a
// descriptor nor a process of it outlives the call.
TEST_P(FakeHelperTest, IsRefusedAndLeavesNothingBehind) {
  int before = OpenDescriptorCount();
  auto started = HelperSweeper::Start(fake_, 500);
  std::optional<SystemError> error;
  if (auto* failure = std::get_if<SystemError>(&started)) {
    EXPECT_TRUE(GetParam().startFails) << failure->Message();
    error = *failure;
  } else {
    EXPECT_FALSE(GetParam().startFails) << GetParam().mode << " was accepted at the start";
    auto& sweeper = *std::get<std::unique_ptr<HelperSweeper>>(started);
    // Asking for ARP too: sightings are checked as strictly as results.
    sweeper.SetArpObserver([](const ArpSighting&) {});
    Swept swept = SweepWith(sweeper, {"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    error = swept.error;
    EXPECT_LE(swept.reports, 3);
  }
  ASSERT_TRUE(error.has_value()) << GetParam().mode << " was accepted";
  EXPECT_EQ(error->err, GetParam().error) << error->Message();
  EXPECT_NE(error->Message().find(fake_), std::string::npos) << error->Message();
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_FALSE(HasChildren());
}

INSTANTIATE_TEST_SUITE_P(
    WrongAnswers, FakeHelperTest,
    testing::Values(
        FakeRow{"exits-at-once", true, EPROTO}, FakeRow{"silent", true, ETIMEDOUT},
        FakeRow{"closes-and-stays", true, EPROTO}, FakeRow{"bad-magic", true, EPROTO},
        FakeRow{"short-reply", true, EPROTO}, FakeRow{"long-reply", true, EPROTO},
        FakeRow{"reports-eacces", true, EACCES},
        FakeRow{"reports-start", true, kFakeStartReportBase},
        FakeRow{"index-out-of-range", false, EPROTO}, FakeRow{"index-twice", false, EPROTO},
        FakeRow{"ends-early", false, EPROTO}, FakeRow{"exits-mid-sweep", false, EPROTO},
        FakeRow{"stays-after-end", false, EPROTO}, FakeRow{"arp-mac-twice", false, EPROTO},
        FakeRow{"arp-nine-macs", false, EPROTO}, FakeRow{"arp-group-mac", false, EPROTO},
        FakeRow{"arp-zero-mac", false, EPROTO}, FakeRow{"arp-index-out-of-range", false, EPROTO},
        FakeRow{"no-arp-but-sights", false, EPROTO}),
    [](const auto& info) {
      std::string name = info.param.mode;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// More addresses than one helper takes go in turns; every one is reported
// once, under its own index, with what the helper said of it.
TEST(HelperSweeperTest, LongListsGoInTurnsAndEachResultKeepsItsIndex) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string fake = folder.Link(ZARVENT_FAKE_ICMP_HELPER, "answers-all");
  auto started = HelperSweeper::Start(fake);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HelperSweeper>>(started));
  auto& sweeper = *std::get<std::unique_ptr<HelperSweeper>>(started);
  const std::size_t count = kMaxSweepAddresses + 10;
  std::vector<uint32_t> targets(count, inet_addr("10.0.0.1"));
  std::vector<int> seen(count, 0);
  bool faithful = true;
  auto error = sweeper.Sweep(
      targets, kQuick,
      [&](std::size_t target, const EchoResult& r) {
        ++seen[target];
        // The fake reports its own index as status: the turn's offset is added back.
        std::size_t index = target % kMaxSweepAddresses;
        faithful = faithful && r.status == static_cast<int>(index) &&
                   r.rtt == std::chrono::microseconds(1000 * index) && r.dataSize == 56;
      },
      nullptr);
  EXPECT_FALSE(error.has_value()) << error->Message();
  EXPECT_TRUE(faithful);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(count));
  EXPECT_FALSE(HasChildren());
}

// Sightings go to the observer under the target's own index across turns,
// each before its target's result as the helper sent them; ARP is asked for
// only with an observer, and only of a helper that says it can.
TEST(HelperSweeperTest, SightingsKeepTheirIndexAndOrderAndNeedAnObserver) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  auto start = [&](const char* mode) {
    auto started = HelperSweeper::Start(folder.Link(ZARVENT_FAKE_ICMP_HELPER, mode));
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<HelperSweeper>>(started)) << mode;
    return std::holds_alternative<std::unique_ptr<HelperSweeper>>(started)
               ? std::move(std::get<std::unique_ptr<HelperSweeper>>(started))
               : nullptr;
  };
  auto sweeper = start("arp-answers");
  auto blind = start("no-arp");
  ASSERT_TRUE(sweeper && blind);
  EXPECT_TRUE(sweeper->SeesArp());
  EXPECT_FALSE(blind->SeesArp());

  const std::size_t count = kMaxSweepAddresses + 2;
  std::vector<uint32_t> targets(count, inet_addr("10.0.0.1"));
  std::vector<std::string> events;
  auto observe = [&](const ArpSighting& s) {
    events.push_back("arp " + std::to_string(s.target) + " " + MacText(s.mac));
  };
  auto record = [&](std::size_t target, const EchoResult&) {
    events.push_back("echo " + std::to_string(target));
  };
  sweeper->SetArpObserver(observe);
  auto error = sweeper->Sweep(targets, kQuick, record, nullptr);
  EXPECT_FALSE(error.has_value()) << error->Message();
  ASSERT_EQ(events.size(), 2 * count + 2);
  // Address 0 of each turn: two MACs, then its result.
  for (std::size_t first : {std::size_t{0}, std::size_t{kMaxSweepAddresses}}) {
    auto at = std::find(events.begin(), events.end(),
                        "arp " + std::to_string(first) + " 02:00:00:00:00:00");
    ASSERT_NE(at, events.end()) << first;
    EXPECT_EQ(*(at + 1), "arp " + std::to_string(first) + " 02:00:00:00:01:00");
    EXPECT_EQ(*(at + 2), "echo " + std::to_string(first));
  }
  EXPECT_EQ(events[events.size() - 2], "arp 65537 02:00:00:00:00:01");
  EXPECT_EQ(events.back(), "echo 65537");

  // Without an observer the helper is not asked for ARP, and sends none.
  events.clear();
  sweeper->SetArpObserver(nullptr);
  EXPECT_FALSE(sweeper->Sweep(targets, kQuick, record, nullptr).has_value());
  EXPECT_EQ(events.size(), count);
  // A helper that cannot ask by ARP still sweeps.
  events.clear();
  blind->SetArpObserver(observe);
  EXPECT_FALSE(blind->Sweep(targets, kQuick, record, nullptr).has_value());
  EXPECT_EQ(events.size(), count);
  EXPECT_FALSE(HasChildren());
}

// A helper that waits for the user's earlier sweep says so once, before its
// results: the observer hears it once and the results count; a second time
// is not the helper's protocol.
TEST(HelperSweeperTest, AWaitBeforeTheSweepIsToldOnce) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::vector<uint32_t> targets(3, inet_addr("10.0.0.1"));
  for (const char* mode : {"waits-first", "waits-twice"}) {
    auto started = HelperSweeper::Start(folder.Link(ZARVENT_FAKE_ICMP_HELPER, mode));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HelperSweeper>>(started)) << mode;
    HelperSweeper& sweeper = *std::get<std::unique_ptr<HelperSweeper>>(started);
    int told = 0, results = 0;
    sweeper.SetWaitObserver([&] { ++told; });
    auto error = sweeper.Sweep(
        targets, kQuick, [&](std::size_t, const EchoResult&) { ++results; }, nullptr);
    EXPECT_EQ(told, 1) << mode;
    if (std::string(mode) == "waits-first") {
      EXPECT_FALSE(error.has_value()) << error->Message();
      EXPECT_EQ(results, 3);
    } else {
      ASSERT_TRUE(error.has_value()) << mode;
      EXPECT_EQ(error->err, EPROTO);
      EXPECT_EQ(results, 0);
    }
  }
  EXPECT_FALSE(HasChildren());
}

TEST(HelperSweeperTest, NoHelperToStartIsAnError) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string notExecutable = folder.path() + "/plain-file";
  ASSERT_TRUE(std::ofstream(notExecutable) << "not a program");
  struct Row {
    std::string path;
    int error;
  };
  for (const Row& row : {Row{"", ENOENT}, Row{folder.path() + "/missing", ENOENT},
                         Row{notExecutable, EACCES}, Row{folder.path(), EACCES}}) {
    if (geteuid() == 0 && row.path == notExecutable) continue;  // root may open it
    auto result = HelperSweeper::Start(row.path);
    auto* error = std::get_if<SystemError>(&result);
    ASSERT_NE(error, nullptr) << row.path;
    EXPECT_EQ(error->err, row.error) << row.path << ": " << error->Message();
    EXPECT_NE(error->Message().find(row.path), std::string::npos) << error->Message();
  }
  EXPECT_FALSE(HasChildren());
}

// With no descriptor left, every path reports the shortage, never a missing
// permission: the datagram socket as an ordinary user where it is allowed,
// the raw socket as root where it is not, the helper's socket pair.
TEST(HelperSweeperTest, EveryPathShortOfDescriptorsSaysSo) {
  struct Row {
    const char* pingGroups;
    bool nobody;
    const char* force;  // ZARVENT_ICMP_SOCKET, or nullptr
  };
  const Row rows[] = {
      {"0 2147483647", true, nullptr}, {"0 2147483647", true, "datagram"}, {"1 0", false, nullptr},
      {"1 0", false, "raw"},           {"1 0", false, "helper"},           {"1 0", true, "helper"},
  };
  for (const Row& row : rows) {
    const std::string name = std::string(row.pingGroups) + (row.nobody ? ", nobody" : ", root") +
                             ", " + (row.force ? row.force : "any path");
    ExpectClean(RunInFreshNetns([&]() -> std::string {
      if (!WriteSysctl("net/ipv4/ping_group_range", row.pingGroups)) return "sysctl failed";
      if (row.force) setenv("ZARVENT_ICMP_SOCKET", row.force, 1);
      if (row.nobody && !BecomeNobody()) return "cannot become nobody";
      // The lowest free number as the limit: no new descriptor fits.
      int lowest = dup(0);
      if (lowest < 0) return "dup failed";
      close(lowest);
      rlimit old{};
      getrlimit(RLIMIT_NOFILE, &old);
      rlimit none{static_cast<rlim_t>(lowest), old.rlim_max};
      if (setrlimit(RLIMIT_NOFILE, &none) != 0) return "setrlimit failed";
      auto opened = OpenEchoProber(ZARVENT_ICMP_HELPER);
      setrlimit(RLIMIT_NOFILE, &old);
      auto* failure = std::get_if<SystemError>(&opened);
      if (!failure) return name + ": opened";
      if (!failure->IsShortage() || failure->IsMissingPermission())
        return name + ": " + failure->Message();
      return "";
    }));
  }
  EXPECT_FALSE(HasChildren());
}

TEST(HelperSweeperTest, DefaultPathIsTheHelperBesideTheProgram) {
  char built[PATH_MAX];
  ASSERT_NE(realpath(ZARVENT_ICMP_HELPER, built), nullptr);
  // The tests and the helper are built into one folder, as the package installs the programs.
  EXPECT_EQ(DefaultHelperPath(), built);
}

}  // namespace
