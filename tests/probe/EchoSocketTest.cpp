// The echo implementation against the kernel, inside a namespace of the
// test's own: loopback answers, everything else is silent.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "EchoSweeper.h"
#include "FreshNetns.h"
#include "HostLookup.h"
#include "Icmp.h"
#include "IpStatus.h"

using namespace zarvent::probe;
using zarvent::fakes::RunInFreshNetns;
using zarvent::fakes::Shell;
using zarvent::fakes::WriteSysctl;

namespace {

// Turns a namespace run into a test result: no value means skip, an empty text means pass, and
// other text becomes the failure message. GTEST_SKIP returns from this helper only, so a test that
// calls it in a loop goes on to its next round.
void ExpectClean(const std::optional<std::string>& report) {
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

// Runs in the child process, so the environment variable it sets never reaches the other tests.
// Failures gather in the returned text, which callers append to their own.
std::string PingLoopbackWith(const char* socketKind) {
  std::string r;
  // This must come before the TICMP below, because the constructor picks and opens the socket.
  setenv("ZARVENT_ICMP_SOCKET", socketKind, 1);
  TICMP icmp;
  NETNS_EXPECT(
      icmp.ChannelKind() ==
          (std::string(socketKind) == "raw" ? IcmpChannel::Kind::Raw : IcmpChannel::Kind::Datagram),
      r);
  // Both hooks write to one list, so the check further down covers their order as well as their
  // number: the request event first, then the reply event with count 1.
  std::vector<std::string> events;
  icmp.RequestHook = [&](TICMP&) { events.push_back("request"); };
  icmp.ReplyHook = [&](TICMP&, int n) { events.push_back("reply " + std::to_string(n)); };
  icmp.TimeoutMs = 1000;
  icmp.SetTargetAddress("127.0.0.1");
  NETNS_EXPECT(icmp.ProbeError == 0, r);
  NETNS_EXPECT(icmp.SendPing() == 1, r);
  NETNS_EXPECT(icmp.ProbeError == 0, r);
  NETNS_EXPECT(icmp.ResolvedName == "127.0.0.1", r);
  NETNS_EXPECT(icmp.LastReply.Address == inet_addr("127.0.0.1"), r);
  // Nothing here has set DataSize yet, so 56 is its default.
  NETNS_EXPECT(icmp.LastReply.DataSize == 56, r);
  NETNS_EXPECT((events == std::vector<std::string>{"request", "reply 1"}), r);
  icmp.DataSize = 0;  // an echo without data
  NETNS_EXPECT(icmp.SendPing() == 1 && icmp.LastReply.DataSize == 0, r);
  return r;
}

}  // namespace

TEST(EchoSocketTest, RawSocketWhereDatagramSocketsAreNotAllowed) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    unsetenv("ZARVENT_ICMP_SOCKET");
    // A range whose low end is above its high end holds no group, so the kernel refuses ICMP
    // datagram sockets even to root. With no kind forced, the constructor has to end up with a raw
    // socket.
    WriteSysctl("net/ipv4/ping_group_range", "1 0");
    TICMP icmp;
    NETNS_EXPECT(icmp.ChannelKind() == IcmpChannel::Kind::Raw, r);
    return r + PingLoopbackWith("raw");
  }));
}

TEST(EchoSocketTest, DatagramSocketWhereAllowed) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    // This range takes in every group. The write is checked because the datagram expectation below
    // rests on it.
    NETNS_EXPECT(WriteSysctl("net/ipv4/ping_group_range", "0 2147483647"), r);
    unsetenv("ZARVENT_ICMP_SOCKET");
    TICMP icmp;
    NETNS_EXPECT(icmp.ChannelKind() == IcmpChannel::Kind::Datagram, r);
    return r + PingLoopbackWith("datagram");
  }));
}

TEST(EchoSocketTest, NoSocketAtAllIsTheConstructorsFailure) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    WriteSysctl("net/ipv4/ping_group_range", "1 0");
    // Root could still open a raw socket here. Forcing the datagram kind rules that out, so the
    // closed group range leaves the constructor nothing to open and it has to throw.
    setenv("ZARVENT_ICMP_SOCKET", "datagram", 1);
    try {
      TICMP icmp;
      r += "constructed without a socket; ";
    } catch (const TICMPException& e) {
      NETNS_EXPECT(std::string(e.what()) == "Unable to get ping handle", r);
    }
    return r;
  }));
}

TEST(EchoSocketTest, SilenceTimesOutAndBadAddressesAreNeverSent) {
  for (const char* kind : {"raw", "datagram"}) {
    SCOPED_TRACE(kind);
    ExpectClean(RunInFreshNetns([kind] {
      std::string r;
      WriteSysctl("net/ipv4/ping_group_range", "0 2147483647");
      // The kernel now drops echo requests, so even loopback stays silent and the first ping can
      // end only by its timeout.
      WriteSysctl("net/ipv4/icmp_echo_ignore_all", "1");
      setenv("ZARVENT_ICMP_SOCKET", kind, 1);
      TICMP icmp;
      std::vector<std::string> shown;
      // Collects the displayed texts across the first two pings. The single entry expected after
      // the second one also shows that a plain timeout displays nothing.
      icmp.DisplayHook = [&](TICMP&, const std::string& t) { shown.push_back(t); };
      icmp.TimeoutMs = 30;
      icmp.SetTargetAddress("127.0.0.1");
      NETNS_EXPECT(icmp.SendPing() == 0, r);
      NETNS_EXPECT(icmp.ProbeError == kIpReqTimedOut, r);

      // This address has the same 32 bits as the value inet_addr returns for text it can't parse,
      // so it has to come out as a bad destination.
      icmp.SetTargetAddress("255.255.255.255");
      NETNS_EXPECT(icmp.SendPing() == 0, r);
      NETNS_EXPECT(icmp.ProbeError == kIpBadDestination, r);
      NETNS_EXPECT((shown == std::vector<std::string>{"Invalid host address"}), r);

      // Emptied so that the two texts expected next belong to the failed lookup alone: first the
      // name that did not resolve, then the invalid address that follows from it.
      shown.clear();
      icmp.SetTargetAddress("no-such-host.invalid");
      NETNS_EXPECT(icmp.SendPing() == 0, r);
      NETNS_EXPECT(icmp.ProbeError == kIpBadDestination, r);
      NETNS_EXPECT((shown == std::vector<std::string>{"Unable to resolve no-such-host.invalid",
                                                      "Invalid host address"}),
                   r);
      return r;
    }));
  }
}

// Follows IsResolved through three SetTargetAddress calls: it is set once a ping has looked the
// name up, stays set when the same text is given again, and is cleared by a different one.
TEST(EchoSocketTest, SameAddressKeepsItsResolutionAnotherForcesANewOne) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    unsetenv("ZARVENT_ICMP_SOCKET");
    TICMP icmp;
    icmp.TimeoutMs = 500;
    icmp.SetTargetAddress("localhost");
    // The ping is sent for its lookup, and its result is ignored because only the resolution state
    // matters here.
    icmp.SendPing();
    NETNS_EXPECT(icmp.IsResolved, r);
    NETNS_EXPECT(icmp.ResolvedDotted == "127.0.0.1", r);
    icmp.SetTargetAddress("localhost");
    NETNS_EXPECT(icmp.IsResolved, r);
    icmp.SetTargetAddress("127.0.0.2");
    NETNS_EXPECT(!icmp.IsResolved, r);
    return r;
  }));
}

// Sweeps 42 targets of three sorts: indexes 0 to 39 are loopback addresses that answer, 40 is the
// unresolvable marker and 41 is an address on a link where nobody answers.
TEST(EchoSocketTest, SweepReportsEveryTargetOnce) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    unsetenv("ZARVENT_ICMP_SOCKET");
    // 10.7.7.0/24 on a veth with no peer up: neighbours never answer.
    Shell(
        "ip link add zv0 type veth peer name zv1 && ip addr add 10.7.7.1/24 dev zv0 && "
        "ip link set zv0 up");
    TICMP icmp;
    std::vector<uint32_t> targets;
    for (int n = 1; n <= 40; ++n)
      targets.push_back(inet_addr(("127.0.0." + std::to_string(n)).c_str()));
    targets.push_back(kUnresolvable);
    targets.push_back(inet_addr("10.7.7.9"));
    std::map<std::size_t, int> seen;
    int reports = 0;
    icmp.Prober().sweep(
        targets, EchoSettings{56, 300, 64, 0},
        [&](std::size_t i, const EchoResult& res) {
          // The count is kept beside the map because a second report for one index would just
          // overwrite its map entry, while the count would rise above the number of targets.
          ++reports;
          seen[i] = res.status;
        },
        nullptr);
    NETNS_EXPECT(reports == static_cast<int>(targets.size()), r);
    for (std::size_t i = 0; i < 40; ++i) NETNS_EXPECT(seen[i] == kIpSuccess, r);
    NETNS_EXPECT(seen[40] == kIpBadDestination, r);
    // The silent neighbour may end as a timeout or as unreachable, so anything but success is
    // accepted.
    NETNS_EXPECT(seen[41] != kIpSuccess, r);
    return r;
  }));
}

TEST(HostLookupTest, OwnInterfaceGivesItsOwnMac) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    // The bytes are chosen to show the format: 0a and 0c need a leading zero, and the letters have
    // to come out in upper case.
    NETNS_EXPECT(Shell("ip link add zv0 address 02:00:0a:ff:00:0c type veth peer name zv1 && "
                       "ip addr add 10.7.7.1/24 dev zv0 && ip link set zv0 up"),
                 r);
    NETNS_EXPECT(GetMacAddress("10.7.7.1") == "02-00-0A-FF-00-0C", r);
    NETNS_EXPECT(GetMacAddress("127.0.0.1") == "无", r);  // loopback has no hardware address
    // This address is on the link but belongs to nobody, so there is no MAC to report.
    NETNS_EXPECT(GetMacAddress("10.7.7.2") == "无", r);
    NETNS_EXPECT(LookupHostName("127.0.0.1") != "", r);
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
      // Both ends are up this time, so the link has a carrier and ARP requests really go out. zv1
      // has no address, so none is answered.
      Shell(
          "ip link add zv0 type veth peer name zv1 && ip addr add 10.7.7.1/24 dev zv0 && "
          "ip link set zv0 up && ip link set zv1 up");
      TICMP icmp;
      std::vector<uint32_t> targets;
      // Addresses 2 to 254 give 253 dead targets. The live one comes last, at index 253, after all
      // the requests that may use up the socket's allowance.
      for (int n = 2; n < 255; ++n)
        targets.push_back(inet_addr(("10.7.7." + std::to_string(n)).c_str()));
      targets.push_back(inet_addr("127.0.0.1"));
      // One TICMP serves all six rounds with no pause between them, so what earlier rounds left in
      // the kernel still weighs on the later ones.
      for (int round = 0; round < 6; ++round) {
        // Stays -1 if the live target is never reported, which the failure text then shows as its
        // status.
        int live = -1;
        icmp.Prober().sweep(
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

// zv1 stays down, so no neighbour could answer. The MAC can come only from the permanent entry,
// which counts as complete without an ARP exchange.
TEST(HostLookupTest, CompleteNeighbourEntryGivesItsMac) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(
        Shell("ip link add zv0 type veth peer name zv1 && ip addr add 10.7.7.1/24 dev zv0 && "
              "ip link set zv0 up && "
              "ip neigh add 10.7.7.9 lladdr 02:00:00:0a:00:09 dev zv0 nud permanent"),
        r);
    NETNS_EXPECT(GetMacAddress("10.7.7.9") == "02-00-00-0A-00-09", r);
    return r;
  }));
}

TEST(EchoSocketTest, ErrorsForEarlierRequestsNeverFailLaterSends) {
  // Loopback rejects the requests to 127.0.0.2 at once, so each error lands
  // on the socket while the sweep is still sending: a datagram socket hands
  // it to the next send, whatever that send is for.
  struct Row {
    const char* reject;
    int code;
  };
  // Each row pairs the word nft uses for a rejection with its code under ICMP type 3, destination
  // unreachable.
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
        TICMP icmp;
        std::vector<uint32_t> targets;
        // Rejected and live targets alternate, so every send to a live address follows one that
        // draws an error. Even indexes are rejected and odd ones answer.
        for (int n = 0; n < 16; ++n) {
          targets.push_back(inet_addr("127.0.0.2"));
          targets.push_back(inet_addr("127.0.0.1"));
        }
        std::map<std::size_t, int> seen;
        icmp.Prober().sweep(
            targets, EchoSettings{56, 200, 64, 0},
            [&](std::size_t i, const EchoResult& res) { seen[i] = res.status; }, nullptr);
        // The wanted status comes from the same mapping the program uses, so this test checks that
        // an error reaches the right target, not how a code is translated.
        const int rejected = StatusForIcmpError(3, row.code);
        for (std::size_t i = 0; i < targets.size(); ++i) {
          int want = i % 2 ? kIpSuccess : rejected;
          // Looks with count first, because seen[i] would insert a zero for a target that was
          // never reported.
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
