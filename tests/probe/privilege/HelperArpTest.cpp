// Presence by ARP through zarvent-icmp-helper, as root and as nobody with the
// file capability, on a bridge in a namespace of the test's own with peers in
// namespaces of their own: one that drops echo requests, one that answers
// them, two that hold one address, and an address nobody holds. Every frame
// that leaves for the bridge is read back: echo requests and ARP requests
// for the addresses asked, and nothing else.
#include <arpa/inet.h>
#include <grp.h>
#include <linux/if_ether.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FreshNetns.h"
#include "HelperArpAsker.h"
#include "HelperSweeper.h"
#include "IcmpHelperProtocol.h"
#include "IpStatus.h"
#include "OwnedFd.h"
#include "PrivilegeFixtures.h"

using namespace zarvent::probe;
using namespace zarvent::fakes;
using namespace zarvent::helper;

namespace {

const MacAddress kOurMac = {0x02, 0x5a, 0x33, 0, 0, 0x01};
const MacAddress kNoPingMac = {0x02, 0x5a, 0x33, 0, 0, 0x02};
const MacAddress kAnswersMac = {0x02, 0x5a, 0x33, 0, 0, 0x03};
const MacAddress kFirstHolderMac = {0x02, 0x5a, 0x33, 0, 0, 0x04};
const MacAddress kSecondHolderMac = {0x02, 0x5a, 0x33, 0, 0, 0x05};
const MacAddress kNobodysMac = {0x02, 0x5a, 0x33, 0, 0, 0x06};
const char* const kOurs = "10.78.0.1";
const char* const kNoPing = "10.78.0.2";
const char* const kAnswers = "10.78.0.3";
const char* const kConflict = "10.78.0.4";
const char* const kNobody = "10.78.0.5";

// nobody, with root kept as the saved user for the test's own setup: the
// helper and its client run as nobody, without a capability.
bool NobodyForNow() {
  return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
         setresuid(65534, 65534, 0) == 0;
}
bool RootAgain() { return setresuid(0, 0, 65534) == 0; }

// What a sweep reported, in the order it came: "arp INDEX MAC" and
// "echo INDEX STATUS".
struct Heard {
  std::vector<std::string> events;
  std::optional<SystemError> error;
  std::size_t Position(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) - events.begin();
  }
  bool Has(const std::string& event) const { return Position(event) < events.size(); }
  int Sightings(std::size_t target) const {
    const std::string prefix = "arp " + std::to_string(target) + " ";
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const auto& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

Heard Sweep(HelperSweeper& sweeper, const std::vector<const char*>& addresses, bool observe) {
  Heard heard;
  if (observe)
    sweeper.SetArpObserver([&](const ArpSighting& s) {
      heard.events.push_back("arp " + std::to_string(s.target) + " " + MacText(s.mac));
    });
  else
    sweeper.SetArpObserver(nullptr);
  std::vector<uint32_t> targets;
  for (const char* a : addresses) targets.push_back(inet_addr(a));
  heard.error = sweeper.Sweep(
      targets, EchoSettings{56, 1000, 64, 0, 0},
      [&](std::size_t target, const EchoResult& r) {
        heard.events.push_back("echo " + std::to_string(target) + " " +
                               (r.status == kIpSuccess ? "ok" : "timeout"));
      },
      nullptr);
  return heard;
}

// Every frame this namespace sent on the bridge since the last call.
struct Sent {
  int echoRequests = 0;
  std::map<std::string, int> arpRequests;  // by the address asked
  std::vector<std::string> other;
};

Sent ReadSent(int capture) {
  Sent sent;
  std::vector<uint8_t> frame(2048);
  for (;;) {
    sockaddr_ll from{};
    socklen_t fromSize = sizeof from;
    ssize_t size = recvfrom(capture, frame.data(), frame.size(), MSG_DONTWAIT,
                            reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (size < 0) return sent;
    if (from.sll_pkttype != PACKET_OUTGOING) continue;
    const std::size_t n = static_cast<std::size_t>(size);
    const uint16_t type = n >= 14 ? static_cast<uint16_t>(frame[12] << 8 | frame[13]) : 0;
    const bool fromUs = n >= 14 && std::equal(kOurMac.begin(), kOurMac.end(), frame.begin() + 6);
    if (type == ETH_P_IP && fromUs && n >= 14 + 20 + 8) {
      const uint8_t* ip = frame.data() + 14;
      const std::size_t header = (ip[0] & 0x0f) * 4u;
      if (ip[9] == IPPROTO_ICMP && n >= 14 + header + 8 && ip[header] == ICMP_ECHO) {
        ++sent.echoRequests;
        continue;
      }
    }
    if (type == ETH_P_ARP && fromUs && n >= 14 + 28) {
      const uint8_t* arp = frame.data() + 14;
      uint32_t sender, target;
      std::memcpy(&sender, arp + 14, 4);
      std::memcpy(&target, arp + 24, 4);
      char asked[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &target, asked, sizeof asked);
      if (arp[6] == 0 && arp[7] == 1 && sender == inet_addr(kOurs) &&
          std::equal(kOurMac.begin(), kOurMac.end(), arp + 8)) {
        ++sent.arpRequests[asked];
        continue;
      }
    }
    sent.other.push_back("type " + std::to_string(type) + ", " + std::to_string(n) + " bytes");
  }
}

std::string LanWithArpOnlyHostAndConflict(const std::string& helper, bool asNobody) {
  std::string r;
  NETNS_EXPECT(Shell("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 && "
                     "sysctl -qw net.ipv6.conf.default.disable_ipv6=1 && "
                     "ip link add br0 type bridge && ip link set br0 address " +
                     MacText(kOurMac) + " up && ip addr add " + kOurs + "/24 dev br0"),
               r);
  PeerNetns noPing("hn"), answers("ha"), first("h1"), second("h2");
  NETNS_EXPECT(AddPeer(noPing, "pn", kNoPingMac, kNoPing), r);
  NETNS_EXPECT(DropEchoRequests(noPing), r);
  NETNS_EXPECT(AddPeer(answers, "pa", kAnswersMac, kAnswers), r);
  NETNS_EXPECT(AddPeer(first, "p1", kFirstHolderMac, kConflict), r);
  NETNS_EXPECT(AddPeer(second, "p2", kSecondHolderMac, kConflict), r);
  OwnedFd capture(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL)));
  sockaddr_ll bridge{};
  bridge.sll_family = AF_PACKET;
  bridge.sll_protocol = htons(ETH_P_ALL);
  bridge.sll_ifindex = static_cast<int>(if_nametoindex("br0"));
  NETNS_EXPECT(capture.valid() &&
                   bind(capture.fd(), reinterpret_cast<sockaddr*>(&bridge), sizeof bridge) == 0,
               r);
  if (!r.empty()) return r;
  if (asNobody && !NobodyForNow()) return r + "could not become nobody; ";
  if (asNobody) NETNS_EXPECT(socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) < 0 && errno == EPERM, r);

  auto started = HelperSweeper::Start(helper);
  if (auto* failure = std::get_if<SystemError>(&started)) return r + failure->Message();
  HelperSweeper& sweeper = *std::get<std::unique_ptr<HelperSweeper>>(started);
  NETNS_EXPECT(sweeper.SeesArp(), r);

  // From an empty neighbour table, as a scan starts: 0 drops echo, 1
  // answers, 2 is held twice, 3 by nobody; loopback and an address without
  // a route are not on the link.
  Heard heard =
      Sweep(sweeper, {kNoPing, kAnswers, kConflict, kNobody, "127.0.0.1", "10.99.0.1"}, true);
  NETNS_EXPECT(!heard.error, r);
  const std::string noPingSeen = "arp 0 " + MacText(kNoPingMac);
  NETNS_EXPECT(heard.Has(noPingSeen), r);
  NETNS_EXPECT(heard.Position(noPingSeen) < heard.Position("echo 0 timeout"), r);
  NETNS_EXPECT(heard.Sightings(0) == 1, r);
  NETNS_EXPECT(heard.Has("arp 1 " + MacText(kAnswersMac)) && heard.Has("echo 1 ok"), r);
  NETNS_EXPECT(heard.Sightings(1) == 1, r);
  NETNS_EXPECT(heard.Has("arp 2 " + MacText(kFirstHolderMac)), r);
  NETNS_EXPECT(heard.Has("arp 2 " + MacText(kSecondHolderMac)), r);
  NETNS_EXPECT(heard.Sightings(2) == 2, r);
  NETNS_EXPECT(heard.Sightings(3) == 0 && heard.Has("echo 3 timeout"), r);
  NETNS_EXPECT(heard.Sightings(4) == 0 && heard.Has("echo 4 ok"), r);
  NETNS_EXPECT(heard.Sightings(5) == 0 && heard.Has("echo 5 timeout"), r);
  NETNS_EXPECT(heard.events.size() == 6u + 4u, r);

  // Counted: with every neighbour known for good on both sides, no kernel
  // sends ARP of its own, and every ARP request on the bridge is the helper's.
  NETNS_EXPECT(!asNobody || RootAgain(), r);
  NETNS_EXPECT(
      Shell(std::string("ip neigh replace ") + kNoPing + " lladdr " + MacText(kNoPingMac) +
            " dev br0 nud permanent && ip neigh replace " + kAnswers + " lladdr " +
            MacText(kAnswersMac) + " dev br0 nud permanent && ip neigh replace " + kConflict +
            " lladdr " + MacText(kFirstHolderMac) + " dev br0 nud permanent && ip neigh replace " +
            kNobody + " lladdr " + MacText(kNobodysMac) + " dev br0 nud permanent"),
      r);
  for (const PeerNetns* peer : {&noPing, &answers, &first, &second})
    NETNS_EXPECT(peer->Run(std::string("ip neigh replace ") + kOurs + " lladdr " +
                           MacText(kOurMac) + " dev eth0 nud permanent"),
                 r);
  NETNS_EXPECT(!asNobody || NobodyForNow(), r);
  ReadSent(capture.fd());
  auto before = SnmpCounters();
  heard = Sweep(sweeper, {kNoPing, kAnswers, kConflict, kNobody}, true);
  auto after = SnmpCounters();
  Sent sent = ReadSent(capture.fd());
  NETNS_EXPECT(!heard.error && heard.events.size() == 4u + 4u, r);
  // ARP first: the address nobody holds gets no echo request.
  NETNS_EXPECT(sent.echoRequests == 3 && heard.Has("echo 3 timeout"), r);
  NETNS_EXPECT(sent.other.empty(), r);
  // Two tries for the silent address, one or two (the second only when the
  // first went unanswered) for the others; nothing for addresses not asked.
  NETNS_EXPECT(sent.arpRequests.size() == 4 && sent.arpRequests[kNobody] == 2, r);
  for (const auto& [address, count] : sent.arpRequests) NETNS_EXPECT(count >= 1 && count <= 2, r);
  const std::vector<std::string> icmp = {"Icmp:OutEchos +3", "Icmp:OutMsgs +3"};
  NETNS_EXPECT(ChangedCounters(before, after, "Icmp:Out") == icmp, r);
  NETNS_EXPECT(ChangedCounters(before, after, "Udp:Out").empty(), r);
  NETNS_EXPECT(ChangedCounters(before, after, "Tcp:Out").empty(), r);
  for (const std::string& o : sent.other) r += "sent " + o + "; ";

  // ARP only, as beside the datagram socket: the same sightings, no echo
  // request, each address asked once or twice.
  auto asker = HelperArpAsker::Start(helper);
  NETNS_EXPECT(std::holds_alternative<std::unique_ptr<HelperArpAsker>>(asker), r);
  if (auto* arpOnly = std::get_if<std::unique_ptr<HelperArpAsker>>(&asker)) {
    const std::vector<uint32_t> targets = {inet_addr(kNoPing), inet_addr(kAnswers),
                                           inet_addr(kConflict), inet_addr(kNobody),
                                           inet_addr("10.99.0.1")};
    std::vector<bool> planned;
    std::set<std::string> seen;
    std::multiset<std::size_t> silent;
    std::mutex seenMutex;
    auto failure = (*arpOnly)->Ask(
        targets, ArpSweepSettings{}, [&](const std::vector<bool>& asked) { planned = asked; },
        [&](const ArpSighting& s) {
          std::lock_guard lock(seenMutex);
          seen.insert(std::to_string(s.target) + " " + MacText(s.mac));
        },
        [&](std::size_t target) {
          std::lock_guard lock(seenMutex);
          silent.insert(target);
        },
        nullptr);
    sent = ReadSent(capture.fd());
    NETNS_EXPECT(!failure, r);
    NETNS_EXPECT((planned == std::vector<bool>{true, true, true, true, false}), r);
    const std::set<std::string> expected = {"0 " + MacText(kNoPingMac), "1 " + MacText(kAnswersMac),
                                            "2 " + MacText(kFirstHolderMac),
                                            "2 " + MacText(kSecondHolderMac)};
    NETNS_EXPECT(seen == expected, r);
    // Only the address nobody holds is silent, once; the one off the link was not asked.
    NETNS_EXPECT(silent == std::multiset<std::size_t>{3}, r);
    NETNS_EXPECT(sent.echoRequests == 0 && sent.other.empty(), r);
    NETNS_EXPECT(sent.arpRequests.size() == 4 && sent.arpRequests[kNobody] == 2, r);
  }

  // Without an observer the helper asks nothing by ARP.
  heard = Sweep(sweeper, {kNoPing, kAnswers, kConflict, kNobody}, false);
  sent = ReadSent(capture.fd());
  NETNS_EXPECT(!heard.error && heard.events.size() == 4u, r);
  NETNS_EXPECT(sent.echoRequests == 4 && sent.arpRequests.empty() && sent.other.empty(), r);
  NETNS_EXPECT(!HasChildren(), r);
  // The peers' namespaces go as root.
  NETNS_EXPECT(!asNobody || RootAgain(), r);
  return r;
}

TEST(HelperArpTest, RootSeesArpOnlyHostsAndConflictsThroughTheHelper) {
  auto report =
      RunInFreshNetns([] { return LanWithArpOnlyHostAndConflict(ZARVENT_ICMP_HELPER, false); });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}

TEST(HelperArpTest, NobodySeesArpOnlyHostsAndConflictsThroughTheInstalledHelper) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set a file capability";
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string helper = CapableCopy(folder, ZARVENT_ICMP_HELPER, kIcmpHelperName);
  if (helper.empty()) GTEST_SKIP() << "file capabilities do not work in the temporary folder";
  auto report = RunInFreshNetns([&] { return LanWithArpOnlyHostAndConflict(helper, true); });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}

}  // namespace
