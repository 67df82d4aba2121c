// The echo implementation against the kernel, inside a namespace of the
// test's own: loopback answers, everything else is silent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "EchoSweeper.h"
#include "FreshNetns.h"
#include "IcmpChannel.h"
#include "IpStatus.h"

using namespace zarvent::probe;
using zarvent::fakes::RunInFreshNetns;
using zarvent::fakes::Shell;
using zarvent::fakes::WriteSysctl;

namespace {

void ExpectClean(const std::optional<std::string>& report) {
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

// The channel and its sweep, as the programs own them.
struct Echo {
  std::unique_ptr<IcmpChannel> channel;
  std::unique_ptr<EchoSweeper> sweeper;
  std::string error;

  Echo() {
    auto opened = IcmpChannel::Open();
    if (auto* e = std::get_if<SystemError>(&opened)) {
      error = e->Message();
      return;
    }
    channel = std::move(std::get<std::unique_ptr<IcmpChannel>>(opened));
    sweeper = std::make_unique<EchoSweeper>(*channel);
  }
  bool ok() const { return sweeper != nullptr; }
  // One target alone; the result of its only report.
  EchoResult PingOne(const char* address, EchoSettings settings) {
    EchoResult result{-1};
    uint32_t ip = inet_addr(address);
    sweeper->Sweep(
        {&ip, 1}, settings, [&](std::size_t, const EchoResult& r) { result = r; }, nullptr);
    return result;
  }
};

std::string PingLoopbackWith(const char* socketKind) {
  std::string r;
  setenv("ZARVENT_ICMP_SOCKET", socketKind, 1);
  Echo echo;
  NETNS_EXPECT(echo.ok(), r);
  if (!echo.ok()) return r + echo.error;
  NETNS_EXPECT(
      echo.channel->kind() ==
          (std::string(socketKind) == "raw" ? IcmpChannel::Kind::Raw : IcmpChannel::Kind::Datagram),
      r);
  EchoResult result = echo.PingOne("127.0.0.1", {56, 1000, 64, 0});
  NETNS_EXPECT(result.status == kIpSuccess, r);
  NETNS_EXPECT(result.dataSize == 56, r);
  // The reply's TTL (the kernel's default, 64) comes on both kinds of socket:
  // from the IP header on a raw one, beside the data on a datagram one.
  NETNS_EXPECT(result.ttl == 64, r);
  result = echo.PingOne("127.0.0.1", {0, 1000, 64, 0});  // an echo without data
  NETNS_EXPECT(result.status == kIpSuccess && result.dataSize == 0, r);
  return r;
}

// Echo requests this namespace has sent so far (its own ICMP counters).
long OutEchos() {
  std::ifstream snmp("/proc/net/snmp");
  std::string names, values;
  while (std::getline(snmp, names) && std::getline(snmp, values)) {
    if (names.rfind("Icmp:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
      if (name == "OutEchos") return std::stol(value);
  }
  return -1;
}

}  // namespace

TEST(EchoSocketTest, RawSocketWhereDatagramSocketsAreNotAllowed) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    unsetenv("ZARVENT_ICMP_SOCKET");
    WriteSysctl("net/ipv4/ping_group_range", "1 0");
    Echo echo;
    NETNS_EXPECT(echo.ok() && echo.channel->kind() == IcmpChannel::Kind::Raw, r);
    return r + PingLoopbackWith("raw");
  }));
}

TEST(EchoSocketTest, DatagramSocketWhereAllowed) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(WriteSysctl("net/ipv4/ping_group_range", "0 2147483647"), r);
    unsetenv("ZARVENT_ICMP_SOCKET");
    Echo echo;
    NETNS_EXPECT(echo.ok() && echo.channel->kind() == IcmpChannel::Kind::Datagram, r);
    return r + PingLoopbackWith("datagram");
  }));
}

TEST(EchoSocketTest, NoSocketAtAllGivesTheSystemsReason) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    WriteSysctl("net/ipv4/ping_group_range", "1 0");
    setenv("ZARVENT_ICMP_SOCKET", "datagram", 1);
    // As an ordinary user: root may open datagram sockets whatever the range.
    if (setresuid(65534, 65534, 65534) != 0) return std::string("setresuid failed");
    auto opened = IcmpChannel::Open();
    auto* error = std::get_if<SystemError>(&opened);
    NETNS_EXPECT(error != nullptr, r);
    if (error) NETNS_EXPECT(error->err == EACCES || error->err == EPERM, r);
    return r;
  }));
}

TEST(EchoSocketTest, SilenceTimesOut) {
  for (const char* kind : {"raw", "datagram"}) {
    SCOPED_TRACE(kind);
    ExpectClean(RunInFreshNetns([kind] {
      std::string r;
      WriteSysctl("net/ipv4/ping_group_range", "0 2147483647");
      WriteSysctl("net/ipv4/icmp_echo_ignore_all", "1");
      setenv("ZARVENT_ICMP_SOCKET", kind, 1);
      Echo echo;
      NETNS_EXPECT(echo.ok(), r);
      if (echo.ok())
        NETNS_EXPECT(echo.PingOne("127.0.0.1", {56, 30, 64, 0}).status == kIpReqTimedOut, r);
      return r;
    }));
  }
}

TEST(EchoSocketTest, SweepReportsEveryTargetOnce) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    unsetenv("ZARVENT_ICMP_SOCKET");
    // 10.7.7.0/24 on a veth with no peer up: neighbours never answer.
    Shell(
        "ip link add zv0 type veth peer name zv1 && ip addr add 10.7.7.1/24 dev zv0 && "
        "ip link set zv0 up");
    Echo echo;
    if (!echo.ok()) return echo.error;
    std::vector<uint32_t> targets;
    for (int n = 1; n <= 40; ++n)
      targets.push_back(inet_addr(("127.0.0." + std::to_string(n)).c_str()));
    targets.push_back(inet_addr("10.7.7.9"));
    std::map<std::size_t, int> seen;
    int reports = 0;
    echo.sweeper->Sweep(
        targets, EchoSettings{56, 300, 64, 0},
        [&](std::size_t i, const EchoResult& res) {
          ++reports;
          seen[i] = res.status;
        },
        nullptr);
    NETNS_EXPECT(reports == static_cast<int>(targets.size()), r);
    for (std::size_t i = 0; i < 40; ++i) NETNS_EXPECT(seen[i] == kIpSuccess, r);
    NETNS_EXPECT(seen[40] != kIpSuccess, r);
    return r;
  }));
}

TEST(EchoSocketTest, BackToBackSweepsOverDeadAddressesStillFindLiveOnes) {
  // Requests to addresses that never answer ARP sit in the kernel on the
  // socket's account for seconds; the next sweeps must not lose live hosts to that.
  for (const char* kind : {"raw", "datagram"}) {
    SCOPED_TRACE(kind);
    ExpectClean(RunInFreshNetns([kind] {
      std::string r;
      WriteSysctl("net/ipv4/ping_group_range", "0 2147483647");
      setenv("ZARVENT_ICMP_SOCKET", kind, 1);
      Shell(
          "ip link add zv0 type veth peer name zv1 && ip addr add 10.7.7.1/24 dev zv0 && "
          "ip link set zv0 up && ip link set zv1 up");
      Echo echo;
      if (!echo.ok()) return echo.error;
      std::vector<uint32_t> targets;
      for (int n = 2; n < 255; ++n)
        targets.push_back(inet_addr(("10.7.7." + std::to_string(n)).c_str()));
      targets.push_back(inet_addr("127.0.0.1"));
      for (int round = 0; round < 6; ++round) {
        int live = -1;
        echo.sweeper->Sweep(
            targets, EchoSettings{56, 20, 64, 0},
            [&](std::size_t i, const EchoResult& res) {
              if (i == targets.size() - 1) live = res.status;
            },
            nullptr);
        if (live != kIpSuccess)
          r += "round " + std::to_string(round) + ": status " + std::to_string(live) + "; ";
      }
      return r;
    }));
  }
}

TEST(EchoSocketTest, ErrorsForEarlierRequestsNeverFailLaterSends) {
  // Loopback rejects the requests to 127.0.0.2 at once, so each error lands
  // on the socket while the sweep is still sending: a datagram socket hands
  // it to the next send, whatever that send is for.
  struct Row {
    const char* reject;
    int code;
  };
  const Row rows[] = {{"net-unreachable", 0},  {"host-unreachable", 1}, {"prot-unreachable", 2},
                      {"port-unreachable", 3}, {"net-prohibited", 9},   {"host-prohibited", 10},
                      {"admin-prohibited", 13}};
  for (const char* kind : {"datagram", "raw"}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kind) + ", reject with " + row.reject);
      ExpectClean(RunInFreshNetns([kind, row] {
        std::string r;
        WriteSysctl("net/ipv4/ping_group_range", "0 2147483647");
        setenv("ZARVENT_ICMP_SOCKET", kind, 1);
        NETNS_EXPECT(
            Shell(std::string("nft add table ip t && "
                              "nft add chain ip t in '{ type filter hook input priority 0; }' && "
                              "nft add rule ip t in ip daddr 127.0.0.2 icmp type echo-request "
                              "reject with icmp type ") +
                  row.reject),
            r);
        Echo echo;
        if (!echo.ok()) return echo.error;
        std::vector<uint32_t> targets;
        for (int n = 0; n < 16; ++n) {
          targets.push_back(inet_addr("127.0.0.2"));
          targets.push_back(inet_addr("127.0.0.1"));
        }
        std::map<std::size_t, int> seen;
        echo.sweeper->Sweep(
            targets, EchoSettings{56, 200, 64, 0},
            [&](std::size_t i, const EchoResult& res) { seen[i] = res.status; }, nullptr);
        const int rejected = StatusForIcmpError(3, row.code);
        for (std::size_t i = 0; i < targets.size(); ++i) {
          int want = i % 2 ? kIpSuccess : rejected;
          if (seen.count(i) == 0 || seen[i] != want)
            r += "target " + std::to_string(i) + ": status " +
                 (seen.count(i) ? std::to_string(seen[i]) : "none") + ", wanted " +
                 std::to_string(want) + "; ";
        }
        return r;
      }));
    }
  }
}

TEST(EchoSocketTest, AResendInsideTheWaitMakesUpForALostFirstRequest) {
  // The namespace drops the first request to each address and lets later ones
  // through, as a host would whose neighbour entry or radio was not ready.
  struct Row {
    int retries;
    int wanted;
  };
  for (const char* kind : {"datagram", "raw"}) {
    for (const Row row : {Row{0, kIpReqTimedOut}, Row{1, kIpSuccess}, Row{3, kIpSuccess}}) {
      SCOPED_TRACE(std::string(kind) + ", retries " + std::to_string(row.retries));
      ExpectClean(RunInFreshNetns([kind, row] {
        std::string r;
        WriteSysctl("net/ipv4/ping_group_range", "0 2147483647");
        setenv("ZARVENT_ICMP_SOCKET", kind, 1);
        NETNS_EXPECT(Shell("nft add table ip t && "
                           "nft add set ip t seen '{ type ipv4_addr; flags dynamic; }' && "
                           "nft add chain ip t in '{ type filter hook input priority 0; }' && "
                           "nft add rule ip t in icmp type echo-request ip daddr != @seen "
                           "add @seen '{ ip daddr }' drop"),
                     r);
        Echo echo;
        if (!echo.ok()) return echo.error;
        std::vector<uint32_t> targets;
        for (int n = 1; n <= 8; ++n)
          targets.push_back(inet_addr(("127.0.0." + std::to_string(n)).c_str()));
        std::map<std::size_t, int> seen;
        int reports = 0;
        echo.sweeper->Sweep(
            targets, EchoSettings{56, 400, 64, 0, row.retries},
            [&](std::size_t i, const EchoResult& res) {
              ++reports;
              seen[i] = res.status;
            },
            nullptr);
        NETNS_EXPECT(reports == 8, r);  // once per target, however many requests
        for (std::size_t i = 0; i < targets.size(); ++i)
          if (seen[i] != row.wanted)
            r += "target " + std::to_string(i) + ": " + std::to_string(seen[i]) + "; ";
        return r;
      }));
    }
  }
}

TEST(EchoSocketTest, FirstRequestsKeepToTheirWindow) {
  // Loopback answers every 127.x address at once, so only the window holds
  // requests back.
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    unsetenv("ZARVENT_ICMP_SOCKET");
    WriteSysctl("net/ipv4/ping_group_range", "0 2147483647");
    Echo echo;
    if (!echo.ok()) return echo.error;
    std::vector<uint32_t> targets;
    for (int n = 1; n <= 6; ++n)
      targets.push_back(inet_addr(("127.0.0." + std::to_string(n)).c_str()));

    // Two per minute: after two answers the rest still waits, and nothing
    // more was sent.
    StopSignal stop;
    int reports = 0;
    const long before = OutEchos();
    EchoSettings settings{56, 1000, 64, 0, 1};
    settings.maxFirstRequestsPerWindow = 2;
    settings.firstRequestWindowMs = 60000;
    echo.sweeper->Sweep(
        targets, settings,
        [&](std::size_t, const EchoResult&) {
          if (++reports == 2) stop.raise();
        },
        &stop);
    NETNS_EXPECT(reports == 2, r);
    NETNS_EXPECT(OutEchos() - before == 2, r);

    // A window longer than the wait: each target's wait starts with its own
    // first request, and the sweep goes on once the window has moved.
    settings.timeoutMs = 100;
    settings.firstRequestWindowMs = 200;
    std::map<std::size_t, int> seen;
    echo.sweeper->Sweep(
        targets, settings, [&](std::size_t i, const EchoResult& res) { seen[i] = res.status; },
        nullptr);
    NETNS_EXPECT(seen.size() == targets.size(), r);
    for (const auto& [i, status] : seen)
      if (status != kIpSuccess)
        r += "target " + std::to_string(i) + ": " + std::to_string(status) + "; ";
    return r;
  }));
}
