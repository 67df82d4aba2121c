// What hostile clients can make zarvent-icmp-helper send, counted where it
// arrives: the helper (a copy with cap_net_raw, run as nobody and as another
// user) sends on a bridge in a namespace of the test's own, to a peer in a
// namespace of its own that drops echo requests and is the gateway to a
// routed /16; a packet socket on the peer's link counts every frame and byte
// that reaches it. Whatever the request, one user's helpers together stay
// within the helper's budget over the time they ran, plus a burst (twice
// that is the promise); each user has a budget of their own; and another
// user holding a name of the user's turn neither blocks nor releases it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FreshNetns.h"
#include "IcmpHelperProtocol.h"
#include "OwnedFd.h"
#include "PrivilegeFixtures.h"
#include "UserSweepTurn.h"

using namespace zarvent::probe;
using namespace zarvent::fakes;
using namespace zarvent::helper;
using Clock = std::chrono::steady_clock;

namespace {

const MacAddress kOurMac = {0x02, 0x5a, 0x44, 0, 0, 0x01};
const MacAddress kPeerMac = {0x02, 0x5a, 0x44, 0, 0, 0x02};
const char* const kOurs = "10.79.0.1";
const char* const kPeer = "10.79.0.2";
constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 65533;

// Frames and bytes that reached the peer's link, read on a thread of their
// own while the helpers run.
class Capture {
 public:
  // A packet socket opened inside the peer's namespace.
  explicit Capture(const PeerNetns& peer) {
    OwnedFd here(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
    OwnedFd there(open(("/run/netns/" + peer.name()).c_str(), O_RDONLY | O_CLOEXEC));
    if (!here.valid() || !there.valid() || setns(there.fd(), CLONE_NEWNET) != 0) return;
    fd_.reset(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL)));
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ALL);
    link.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
    int size = 64 << 20;
    bool bound = fd_.valid() && link.sll_ifindex > 0 &&
                 setsockopt(fd_.fd(), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0 &&
                 bind(fd_.fd(), reinterpret_cast<sockaddr*>(&link), sizeof link) == 0;
    if (setns(here.fd(), CLONE_NEWNET) != 0 || !bound) fd_.reset();
  }
  bool ok() const { return fd_.valid(); }

  void Start() {
    reader_ = std::thread([this] {
      std::vector<char> frame(256);
      while (!stop_) {
        pollfd ready{fd_.fd(), POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) continue;
        sockaddr_ll from{};
        socklen_t fromSize = sizeof from;
        ssize_t size;
        while ((size = recvfrom(fd_.fd(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_TRUNC,
                                reinterpret_cast<sockaddr*>(&from), &fromSize)) >= 0) {
          if (from.sll_pkttype != PACKET_OUTGOING) {
            ++frames_;
            bytes_ += size;
          }
          fromSize = sizeof from;
        }
      }
    });
  }
  // Stops reading after what is queued; whether the kernel dropped any.
  bool Stop() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop_ = true;
    reader_.join();
    tpacket_stats stats{};
    socklen_t size = sizeof stats;
    return getsockopt(fd_.fd(), SOL_PACKET, PACKET_STATISTICS, &stats, &size) == 0 &&
           stats.tp_drops == 0;
  }
  long long frames() const { return frames_; }
  long long bytes() const { return bytes_; }

 private:
  OwnedFd fd_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> frames_{0}, bytes_{0};
};

// A process of user that does nothing but exec the helper on channel.
pid_t SpawnHelperAs(const std::string& helper, uid_t user, int channel) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (dup2(channel, 3) != 3 || setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
      setresuid(user, user, user) != 0)
    _exit(120);
  char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>("3"), nullptr};
  char* envp[] = {nullptr};
  execve(helper.c_str(), argv, envp);
  _exit(121);
}

// One helper and its client, which reads every reply on a thread until the
// helper ends or the client hangs up.
struct Client {
  pid_t pid = -1;
  int ours = -1;
  std::thread reader;
  std::atomic<int> results{0}, waiting{0}, ready{0};
};

void Talk(Client& client, const SweepRequestHeader& header, const std::vector<uint32_t>& to) {
  client.reader = std::thread([&client, header, &to] {
    HelperReply reply{};
    if (recv(client.ours, &reply, sizeof reply, 0) != sizeof reply || reply.type != kReplyReady ||
        reply.error != 0)
      return;
    ++client.ready;
    if (send(client.ours, &header, sizeof header, MSG_NOSIGNAL) != sizeof header) return;
    for (std::size_t at = 0; at < to.size(); at += kAddressesPerChunk) {
      const std::size_t chunk = std::min<std::size_t>(kAddressesPerChunk, to.size() - at);
      if (send(client.ours, to.data() + at, chunk * sizeof(uint32_t), MSG_NOSIGNAL) < 0) return;
    }
    while (recv(client.ours, &reply, sizeof reply, 0) == sizeof reply) {
      if (reply.type == kReplyResult) ++client.results;
      if (reply.type == kReplyWaiting) ++client.waiting;
      if (reply.type == kReplyEnd) return;
    }
  });
}

// Another user's process holding the first kSquattedNames names of user's
// turn (more than a fixed set of slots would have) until killed.
constexpr int kSquattedNames = 64;
pid_t SquatTurnOf(uid_t squatter, uid_t user) {
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(squatter, squatter, squatter) != 0 ||
        setresuid(squatter, squatter, squatter) != 0)
      _exit(1);
    for (int slot = 0; slot < kSquattedNames; ++slot) {
      const std::string name = UserSweepTurn(kIcmpHelperName, user).SlotName(slot);
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      if (bind(fd, reinterpret_cast<sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0)
        _exit(1);
    }
    if (write(started[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(started[1]);
  char byte;
  const bool bound = pid > 0 && read(started[0], &byte, 1) == 1;
  close(started[0]);
  if (!bound && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return bound ? pid : -1;
}

std::vector<uint32_t> Repeated(const char* address, std::size_t count) {
  return std::vector<uint32_t>(count, inet_addr(address));
}

// 10.80.0.0 onwards, behind the peer.
std::vector<uint32_t> Routed(std::size_t count) {
  std::vector<uint32_t> addresses;
  for (std::size_t i = 0; i < count; ++i)
    addresses.push_back(htonl((10u << 24 | 80u << 16) + static_cast<uint32_t>(i)));
  return addresses;
}

SweepRequestHeader Request(uint32_t count, int size, int waitMs, int retries, bool arp) {
  return MakeSweepRequest(count, EchoSettings{size, waitMs, 64, 0, retries},
                          arp ? ArpMode::kArpFirst : ArpMode::kNone, arp ? 4000 : 0);
}

struct BoundsRow {
  const char* name;
  std::vector<uid_t> helpers;  // the user of each, started in this order
  SweepRequestHeader header;
  std::vector<uint32_t> addresses;
  int runMs;                             // then the clients hang up; 0: to the end
  int waiting;                           // helpers told they wait for their user's earlier sweep
  std::optional<long long> exactFrames;  // at most this many, whatever the time
  bool squatter = false;                 // another user holds the first names of nobody's turn
};

std::string RunRow(const BoundsRow& row, const std::string& helper) {
  std::string r;
  NETNS_EXPECT(Shell("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 && "
                     "sysctl -qw net.ipv6.conf.default.disable_ipv6=1 && "
                     "ip link add br0 type bridge && ip link set br0 address " +
                     MacText(kOurMac) + " up && ip addr add " + kOurs + "/24 dev br0"),
               r);
  PeerNetns peer("hb");
  NETNS_EXPECT(AddPeer(peer, "pb", kPeerMac, kPeer), r);
  NETNS_EXPECT(DropEchoRequests(peer), r);
  // No ARP of the kernels' own: every ARP request on the link is the helper's.
  NETNS_EXPECT(Shell(std::string("ip neigh replace ") + kPeer + " lladdr " + MacText(kPeerMac) +
                     " dev br0 nud permanent && ip route add 10.80.0.0/16 via " + kPeer),
               r);
  NETNS_EXPECT(peer.Run(std::string("ip neigh replace ") + kOurs + " lladdr " + MacText(kOurMac) +
                        " dev eth0 nud permanent"),
               r);
  Capture capture(peer);
  NETNS_EXPECT(capture.ok(), r);
  if (!r.empty()) return r;
  pid_t squatter = row.squatter ? SquatTurnOf(kOtherUser, kNobody) : 0;
  NETNS_EXPECT(squatter >= 0, r);

  capture.Start();
  std::vector<Client> clients(row.helpers.size());
  const Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < row.helpers.size(); ++i) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return r + "socketpair";
    clients[i].ours = ends[0];
    clients[i].pid = SpawnHelperAs(helper, row.helpers[i], ends[1]);
    close(ends[1]);
    Talk(clients[i], row.header, row.addresses);
    // Each in turn, so that the first one holds its user's turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (row.runMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(row.runMs));
    for (Client& c : clients) shutdown(c.ours, SHUT_RDWR);
  }
  int waiting = 0;
  for (Client& c : clients) {
    c.reader.join();
    int status = -1;
    waitpid(c.pid, &status, 0);
    NETNS_EXPECT(c.ready == 1, r);
    if (row.runMs == 0)
      NETNS_EXPECT(WIFEXITED(status) && WEXITSTATUS(status) == kHelperDone &&
                       c.results == static_cast<int>(row.addresses.size()),
                   r);
    waiting += c.waiting;
    close(c.ours);
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  NETNS_EXPECT(capture.Stop(), r);
  if (squatter > 0) {
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
  }

  NETNS_EXPECT(waiting == row.waiting, r);
  NETNS_EXPECT(capture.frames() > 0, r);
  if (row.exactFrames) NETNS_EXPECT(capture.frames() <= *row.exactFrames, r);
  // Each user's helpers within one budget over the time they ran, plus a
  // burst, and one send that may have started just before the end.
  const auto users =
      static_cast<long long>(std::set<uid_t>(row.helpers.begin(), row.helpers.end()).size());
  const long long frameBound =
      users * static_cast<long long>(kHelperSendLimits.framesPerSecond * elapsed +
                                     kHelperSendLimits.burstFrames + 45);
  const long long byteBound =
      users * static_cast<long long>(kHelperSendLimits.bytesPerSecond * elapsed +
                                     kHelperSendLimits.burstBytes + 67038);
  NETNS_EXPECT(capture.frames() <= frameBound, r);
  NETNS_EXPECT(capture.bytes() <= byteBound, r);
  std::fprintf(stderr, "[ %s ] %lld frames, %lld bytes in %.2f s (bounds %lld, %lld)\n", row.name,
               capture.frames(), capture.bytes(), elapsed, frameBound, byteBound);
  if (!r.empty())
    r += std::to_string(capture.frames()) + " frames, " + std::to_string(capture.bytes()) +
         " bytes in " + std::to_string(elapsed) + " s, " + std::to_string(waiting) + " waited; ";
  return r;
}

std::vector<BoundsRow> Rows() {
  return {
      // Swept once: one echo request and its ten resends, at most two ARP
      // requests, for all 65536 places, each of which gets its result.
      {"copies", {kNobody}, Request(65536, 56, 1500, 10, true), Repeated(kPeer, 65536), 0, 0, 13},
      // 45 fragments a request, ten resends each: the bytes hold it back.
      {"largest", {kNobody}, Request(256, 65500, 2000, 10, false), Routed(256), 2000, 0},
      // Four at once, the most resends: one sweeps, three wait and say so.
      {"one_user",
       {kNobody, kNobody, kNobody, kNobody},
       Request(65536, 56, 1000, 10, false),
       Routed(65536),
       2000,
       3},
      // Each user's first helper sweeps, the second waits for it.
      {"two_users",
       {kNobody, kOtherUser, kNobody, kOtherUser},
       Request(65536, 56, 1000, 10, false),
       Routed(65536),
       2000,
       2},
      // Another user's names in the way: nobody's first helper takes the
      // next free name, the second still waits for it.
      {"squatted",
       {kNobody, kNobody},
       Request(65536, 56, 1000, 10, false),
       Routed(65536),
       2000,
       1,
       std::nullopt,
       true},
  };
}

class HelperBoundsTest : public testing::TestWithParam<BoundsRow> {};

TEST_P(HelperBoundsTest, WhatLeavesStaysWithinTheBudget) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set a file capability";
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string helper = CapableCopy(folder, ZARVENT_ICMP_HELPER, kIcmpHelperName);
  if (helper.empty()) GTEST_SKIP() << "file capabilities do not work in the temporary folder";
  auto report = RunInFreshNetns([&] { return RunRow(GetParam(), helper); });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}

INSTANTIATE_TEST_SUITE_P(HostileClients, HelperBoundsTest, testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
