// The ARP sweep on a bridge in a namespace of the test's own, with peers in
// namespaces of their own: one that drops echo requests, two that hold the
// same address, and a forger that sends replies nobody asked for.
#include "ArpSweeper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/if_ether.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "ArpPacket.h"
#include "FreshNetns.h"
#include "InterfaceTable.h"
#include "OnLinkGroups.h"
#include "OwnedFd.h"
#include "RouteTable.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;
using zarvent::fakes::AddPeer;
using zarvent::fakes::DropEchoRequests;
using zarvent::fakes::MacText;
using zarvent::fakes::PeerNetns;
using zarvent::fakes::RunInFreshNetns;
using zarvent::fakes::Shell;

namespace {

// Only the last byte differs among these four, so it alone tells who sent or answered.
const MacAddress kOurMac = {0x02, 0x5a, 0x22, 0, 0, 0x01};
const MacAddress kNoPingMac = {0x02, 0x5a, 0x22, 0, 0, 0x02};
const MacAddress kFirstHolderMac = {0x02, 0x5a, 0x22, 0, 0, 0x03};
const MacAddress kSecondHolderMac = {0x02, 0x5a, 0x22, 0, 0, 0x04};

// From inside peer's namespace (this thread only), until told to stop: ARP
// packets that must not count as answers to our questions.
void Forge(const std::string& peerName, const std::atomic<bool>& stop, std::string& failure) {
  // setns moves only the calling thread, so this function needs a thread of its own. The socket
  // has to be opened after the move, because a socket stays in the namespace it was created in.
  OwnedFd ns(open(("/run/netns/" + peerName).c_str(), O_RDONLY | O_CLOEXEC));
  if (!ns.valid() || setns(ns.fd(), CLONE_NEWNET) != 0) {
    failure = "setns";
    return;
  }
  // Protocol 0 means this socket receives nothing. It only sends, and the kernel builds each
  // Ethernet header from the address filled in below.
  OwnedFd fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(ETH_P_ARP);
  to.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
  to.sll_halen = 6;
  // Sent to the link broadcast address, so the forgeries reach br0 whichever port they come in by.
  std::fill_n(to.sll_addr, 6, 0xff);
  auto reply = [&](const char* sender, const MacAddress& senderMac, const char* target) {
    // Starts from a request and patches it: byte 7 is the low byte of the operation, where 2 means
    // reply, and bytes 18 to 23 hold the target MAC.
    auto p = BuildArpRequest(senderMac, inet_addr(sender), inet_addr(target));
    p[7] = 2;
    std::copy(kOurMac.begin(), kOurMac.end(), p.begin() + 18);
    return p;
  };
  const MacAddress broadcast = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  const std::array<uint8_t, kArpPacketSize> forged[] = {
      reply("10.77.0.50", kNoPingMac, "10.77.0.1"),        // an address we never asked about
      reply("10.77.0.9", kNoPingMac, "10.77.0.200"),       // a reply to somebody else
      reply("10.77.0.9", broadcast, "10.77.0.1"),          // a broadcast sender
      BuildArpRequest(kNoPingMac, inet_addr("10.77.0.9"),  // a gratuitous request
                      inet_addr("10.77.0.9")),
  };
  // Repeats every 10 ms, so forgeries arrive throughout the sweep, both while it asks and while it
  // waits.
  while (!stop.load()) {
    for (const auto& p : forged)
      if (sendto(fd.fd(), p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        failure = "forged send";
    std::this_thread::sleep_for(10ms);
  }
}

using Seen = std::set<std::pair<std::string, std::string>>;  // address, MAC

// Takes the address in network byte order, as it stands in the packet.
std::string IpText(uint32_t ip) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &ip, text, sizeof text);
  return text;
}

// From inside peer's namespace (this thread only), until told to stop: each
// ARP request that reached it, as "who-has TARGET tell SENDER".
void Capture(const std::string& peerName, const std::atomic<bool>& ready,
             const std::atomic<bool>& stop, std::vector<std::string>& requests,
             std::string& failure) {
  OwnedFd ns(open(("/run/netns/" + peerName).c_str(), O_RDONLY | O_CLOEXEC));
  if (!ns.valid() || setns(ns.fd(), CLONE_NEWNET) != 0) {
    failure = "setns";
    return;
  }
  // Unlike the forger's socket, this one names the ARP protocol, so it receives. The bind below
  // narrows it to eth0.
  OwnedFd fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
  sockaddr_ll here{};
  here.sll_family = AF_PACKET;
  here.sll_protocol = htons(ETH_P_ARP);
  here.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
  if (!fd.valid() || bind(fd.fd(), reinterpret_cast<sockaddr*>(&here), sizeof here) != 0) {
    failure = "capture socket";
    return;
  }
  // Raised only after the bind, so a sweep started once this is seen can't send a request the
  // capture would miss.
  const_cast<std::atomic<bool>&>(ready) = true;
  uint8_t buffer[256];
  while (!stop.load()) {
    pollfd wait{fd.fd(), POLLIN, 0};
    // The 20 ms limit lets the loop look at the stop flag even when no packet comes.
    if (poll(&wait, 1, 20) <= 0) continue;
    sockaddr_ll from{};
    socklen_t fromLen = sizeof from;
    ssize_t got = recvfrom(fd.fd(), buffer, sizeof buffer, MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &fromLen);
    // Skips packets too short to be ARP, those this peer sent itself, and any whose operation is
    // not 1, a request.
    if (got < static_cast<ssize_t>(kArpPacketSize) || from.sll_pkttype == PACKET_OUTGOING ||
        buffer[7] != 1)
      continue;
    uint32_t sender, target;
    // In an ARP packet for IPv4 over Ethernet the sender's address starts at byte 14 and the
    // target's at byte 24.
    std::memcpy(&sender, buffer + 14, 4);
    std::memcpy(&target, buffer + 24, 4);
    requests.push_back("who-has " + IpText(target) + " tell " + IpText(sender));
  }
}

}  // namespace

TEST(ArpSweeperTest, ReportsEveryHolderOfEachAddressAskedAndNothingElse) {
  auto report = RunInFreshNetns([] {
    std::string r;
    // The bridge gets a fixed MAC because it would otherwise take one from its ports, and change
    // it as peers are attached.
    NETNS_EXPECT(Shell("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 && "
                       "ip link add br0 type bridge && ip link set br0 address " +
                       MacText(kOurMac) + " up && ip addr add 10.77.0.1/24 dev br0"),
                 r);
    PeerNetns noPing("ap"), first("a1"), second("a2");
    NETNS_EXPECT(AddPeer(noPing, "pa", kNoPingMac, "10.77.0.2"), r);
    NETNS_EXPECT(DropEchoRequests(noPing), r);
    NETNS_EXPECT(AddPeer(first, "p1", kFirstHolderMac, "10.77.0.3"), r);
    // Same address as the peer before, with another MAC: the sweep has to report both holders.
    NETNS_EXPECT(AddPeer(second, "p2", kSecondHolderMac, "10.77.0.3"), r);
    // Ends here if the setup failed, since later failures would only follow from that.
    if (!r.empty()) return r;
    NETNS_EXPECT(!Shell("ping -c1 -W1 10.77.0.2 >/dev/null 2>&1"), r);  // it drops echo

    // Our end of the link, as the programs will find it.
    auto interfaces = ReadInterfaceTable();
    if (auto* e = std::get_if<SystemError>(&interfaces)) return r + e->Message();
    // Grouping takes addresses in host byte order and the sweep takes them in network order, hence
    // the conversion further down.
    const std::vector<uint32_t> hostOrder = {ntohl(inet_addr("10.77.0.2")),
                                             ntohl(inet_addr("10.77.0.3")),
                                             ntohl(inet_addr("10.77.0.9"))};
    auto groups =
        GroupOnLinkTargets(hostOrder, ReadRouteTable(), std::get<InterfaceTable>(interfaces));
    NETNS_EXPECT(groups.size() == 1, r);
    if (!r.empty()) return r;
    const LinkEndpoint& link = groups[0].endpoint;
    NETNS_EXPECT(link.interface == "br0" && link.mac == kOurMac, r);
    NETNS_EXPECT(link.address == inet_addr("10.77.0.1") && groups[0].targets.size() == 3, r);
    NETNS_EXPECT(link.interfaceIndex == static_cast<int>(if_nametoindex("br0")), r);

    std::vector<uint32_t> targets;
    for (uint32_t ip : hostOrder) targets.push_back(htonl(ip));
    OwnedFd packet(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    NETNS_EXPECT(packet.valid(), r);
    ArpSweeper sweeper(packet.fd());

    std::atomic<bool> stopForging{false};
    std::string forgeFailure;
    // std::thread copies its arguments, so the flag and the failure text go in by reference. Both
    // have to outlive the thread, and the text is read only after the join.
    std::thread forger(Forge, noPing.name(), std::cref(stopForging), std::ref(forgeFailure));
    std::this_thread::sleep_for(50ms);  // forgeries already queued count for nothing either
    Seen seen;
    std::string wrong;
    auto record = [&](const ArpAnswer& a) {
      char ip[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &a.address, ip, sizeof ip);
      if (a.address != targets.at(a.target)) wrong += "index does not match the address; ";
      if (!seen.insert({ip, MacText(a.mac)}).second) wrong += "reported twice; ";
    };
    // A rate of 0 sends without pacing. The two waits of 300 ms follow the first and the second
    // round of requests.
    auto failure = sweeper.Sweep(link, targets, {}, {0, 300, 300}, record, nullptr);
    stopForging = true;
    forger.join();
    NETNS_EXPECT(!failure, r);
    NETNS_EXPECT(forgeFailure.empty(), r);
    NETNS_EXPECT(wrong.empty(), r);
    // Three entries for three addresses asked: one holder of .2, two of .3 and none of .9.
    const Seen expected = {{"10.77.0.2", MacText(kNoPingMac)},
                           {"10.77.0.3", MacText(kFirstHolderMac)},
                           {"10.77.0.3", MacText(kSecondHolderMac)}};
    NETNS_EXPECT(seen == expected, r);
    if (seen != expected)
      for (const auto& [ip, mac] : seen) r += "seen " + ip + " " + mac + "; ";

    // Paced: at 5 requests a second the third first request goes 200 ms
    // late, and the silent target's second one 500 ms after the start
    // rather than 300 (unpaced: 500 ms in all); the same are found.
    seen.clear();
    auto start = std::chrono::steady_clock::now();
    failure = sweeper.Sweep(link, targets, {}, {5, 300, 200}, record, nullptr);
    NETNS_EXPECT(!failure && seen == expected, r);
    // The second request at 500 ms plus the last wait of 200 makes 700 ms. The bound of 650 leaves
    // some slack yet stays well above the 500 ms of an unpaced sweep.
    NETNS_EXPECT(std::chrono::steady_clock::now() - start >= 650ms, r);
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}

// What left the namespace, seen from a peer on the bridge: requests only for
// addresses that can be a host on the link, each from our address on the
// network that holds it, and at most two per address however often it is
// listed.
TEST(ArpSweeperTest, AsksOnlyHostAddressesAtMostTwiceFromTheirOwnNetwork) {
  auto report = RunInFreshNetns([] {
    std::string r;
    // Both networks sit on the one bridge, so their targets form a single group, and the sender
    // address has to be chosen for each target.
    NETNS_EXPECT(Shell("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 && "
                       "ip link add br0 type bridge && ip link set br0 address " +
                       MacText(kOurMac) +
                       " up && ip addr add 10.77.0.1/24 dev br0 && "
                       "ip addr add 10.77.5.1/24 dev br0"),
                 r);
    PeerNetns listener("al");
    // The listener's address lies in neither network. It hears the broadcast requests but holds
    // none of the addresses asked for, so it answers none.
    NETNS_EXPECT(AddPeer(listener, "pl", kNoPingMac, "10.77.9.2"), r);
    if (!r.empty()) return r;
    auto interfaces = ReadInterfaceTable();
    if (auto* e = std::get_if<SystemError>(&interfaces)) return r + e->Message();
    // Only indexes 1 and 4 should survive. The others are network addresses, directed or limited
    // broadcasts, multicast addresses, and at index 5 a repeat of 10.77.0.11.
    const char* listed[] = {"10.77.0.0",  "10.77.0.11", "10.77.0.255",     "224.0.0.1",
                            "10.77.5.20", "10.77.0.11", "255.255.255.255", "10.77.5.255",
                            "239.1.2.3",  "10.77.5.0"};
    std::vector<uint32_t> hostOrder;
    for (const char* ip : listed) hostOrder.push_back(ntohl(inet_addr(ip)));
    auto groups =
        GroupOnLinkTargets(hostOrder, ReadRouteTable(), std::get<InterfaceTable>(interfaces));
    NETNS_EXPECT(groups.size() == 1, r);
    if (!r.empty()) return r;
    const OnLinkGroup& group = groups[0];
    NETNS_EXPECT((group.targets == std::vector<std::size_t>{1, 4}), r);
    std::vector<uint32_t> targets;
    for (std::size_t t : group.targets) targets.push_back(htonl(hostOrder[t]));

    std::atomic<bool> ready{false}, stop{false};
    std::vector<std::string> requests;
    std::string captureFailure;
    std::thread capture(Capture, listener.name(), std::cref(ready), std::cref(stop),
                        std::ref(requests), std::ref(captureFailure));
    while (!ready.load() && captureFailure.empty()) std::this_thread::sleep_for(5ms);
    OwnedFd packet(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    std::vector<std::size_t> silent;
    auto failure =
        ArpSweeper(packet.fd())
            .Sweep(
                group.endpoint, targets, group.senders, {0, 100, 100}, [](const ArpAnswer&) {},
                nullptr, nullptr, [&](std::size_t target) { silent.push_back(target); });
    // Gives the capture thread time to take the last requests off its socket before it is told to
    // stop.
    std::this_thread::sleep_for(100ms);
    stop = true;
    capture.join();
    NETNS_EXPECT(!failure && captureFailure.empty(), r);
    NETNS_EXPECT((silent == std::vector<std::size_t>{0, 1}), r);
    // Sorting makes the order of sending irrelevant while keeping repeats, so a third request for
    // an address would still fail the comparison.
    std::sort(requests.begin(), requests.end());
    const std::vector<std::string> expected = {
        "who-has 10.77.0.11 tell 10.77.0.1", "who-has 10.77.0.11 tell 10.77.0.1",
        "who-has 10.77.5.20 tell 10.77.5.1", "who-has 10.77.5.20 tell 10.77.5.1"};
    NETNS_EXPECT(requests == expected, r);
    if (requests != expected)
      for (const auto& line : requests) r += line + "; ";
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}

TEST(ArpSweeperTest, StopsWhenToldAndRefusesOtherSockets) {
  auto report = RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(Shell("ip link add v0 type veth peer name v1 && ip link set v0 up && "
                       "ip link set v1 up && ip addr add 10.76.0.1/24 dev v0"),
                 r);
    LinkEndpoint link{"v0", static_cast<int>(if_nametoindex("v0")), kOurMac,
                      inet_addr("10.76.0.1")};
    const std::vector<uint32_t> targets = {inet_addr("10.76.0.2"), inet_addr("10.76.0.3")};
    int answers = 0;
    auto count = [&](const ArpAnswer&) { ++answers; };

    // Two sockets the sweeper has to turn down with EINVAL: this one is of the wrong family, and
    // the next is a packet socket of type SOCK_RAW, which would expect the caller to supply the
    // Ethernet header.
    OwnedFd udp(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    auto failure = ArpSweeper(udp.fd()).Sweep(link, targets, {}, {0, 50, 50}, count, nullptr);
    NETNS_EXPECT(failure && failure->err == EINVAL, r);
    OwnedFd raw(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0));
    failure = ArpSweeper(raw.fd()).Sweep(link, targets, {}, {0, 50, 50}, count, nullptr);
    NETNS_EXPECT(failure && failure->err == EINVAL, r);

    OwnedFd packet(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ArpSweeper sweeper(packet.fd());
    StopSignal stop;
    // Raises the signal from another thread 100 ms in, while the sweep is sitting in its first
    // wait.
    std::thread stopper([&] {
      std::this_thread::sleep_for(100ms);
      stop.raise();
    });
    auto start = std::chrono::steady_clock::now();
    // Left alone, the two waits would take 60 seconds. Returning in under 30 shows that the signal
    // cut the first one short, and being stopped does not count as a failure.
    failure = sweeper.Sweep(link, targets, {}, {0, 30000, 30000}, count, &stop);
    stopper.join();
    NETNS_EXPECT(!failure, r);
    NETNS_EXPECT(std::chrono::steady_clock::now() - start < 30s, r);
    // With no targets the sweep succeeds, though it has neither a stop signal nor short waits to
    // help it end.
    NETNS_EXPECT(sweeper.Sweep(link, {}, {}, {0, 30000, 30000}, count, nullptr) == std::nullopt, r);
    NETNS_EXPECT(answers == 0, r);

    // A link that is down: the send fails and says where.
    NETNS_EXPECT(Shell("ip link set v0 down"), r);
    failure = sweeper.Sweep(link, targets, {}, {0, 50, 50}, count, nullptr);
    NETNS_EXPECT(failure && failure->Message().find("v0") != std::string::npos, r);
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}
