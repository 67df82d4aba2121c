// The neighbour table read from the kernel, in a namespace of the test's own
// with one peer at the end of a veth: which entries prove a host was there
// during the "scan".
#include "NeighbourTable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "FreshNetns.h"
#include "OwnedFd.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;
using zarvent::fakes::PeerNetns;
using zarvent::fakes::RunInFreshNetns;
using zarvent::fakes::Shell;
using zarvent::fakes::WriteSysctl;

namespace {

// Any datagram to ip makes the kernel resolve it.
void Poke(const char* ip) {
  OwnedFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr.s_addr = inet_addr(ip);
  sendto(fd.fd(), "x", 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

const NeighbourEntry* Find(const std::vector<NeighbourEntry>& table, const char* ip) {
  for (const auto& e : table)
    if (e.address == inet_addr(ip)) return &e;
  return nullptr;
}

std::vector<NeighbourEntry> Read(std::string& report) {
  auto read = ReadNeighbourTable();
  if (auto* e = std::get_if<SystemError>(&read)) {
    report += e->Message() + "; ";
    return {};
  }
  return std::get<std::vector<NeighbourEntry>>(read);
}

}  // namespace

TEST(NeighbourTableTest, OnlyEntriesConfirmedDuringTheScanAreEvidence) {
  auto report = RunInFreshNetns([] {
    std::string r;
    PeerNetns peer("nt");
    NETNS_EXPECT(peer.ok(), r);
    NETNS_EXPECT(Shell("ip link add v0 type veth peer name eth0 netns " + peer.name() +
                       " && ip link set v0 address 02:5a:11:00:00:01 up" +
                       " && ip addr add 10.78.0.1/24 dev v0"),
                 r);
    NETNS_EXPECT(peer.Run("ip link set eth0 address 02:5a:11:00:00:02 && "
                          "ip addr add 10.78.0.2/24 dev eth0 && ip link set eth0 up"),
                 r);
    // One probe, 100 ms apart: an unanswered address fails at once.
    NETNS_EXPECT(WriteSysctl("net/ipv4/neigh/v0/mcast_solicit", "1"), r);
    NETNS_EXPECT(WriteSysctl("net/ipv4/neigh/v0/retrans_time_ms", "100"), r);
    if (!r.empty()) return r;
    // A host that has left: its entry stays behind, STALE.
    NETNS_EXPECT(Shell("ip neigh replace 10.78.0.3 lladdr 02:5a:11:00:00:03 dev v0 nud stale"), r);
    std::this_thread::sleep_for(50ms);

    const auto scanStart = std::chrono::steady_clock::now();
    Poke("10.78.0.2");
    Poke("10.78.0.4");  // nobody
    std::vector<NeighbourEntry> table;
    for (int i = 0; i < 150; ++i) {
      table = Read(r);
      const NeighbourEntry* here = Find(table, "10.78.0.2");
      const NeighbourEntry* gone = Find(table, "10.78.0.4");
      if (here && here->state == NUD_REACHABLE && gone && gone->state == NUD_FAILED) break;
      std::this_thread::sleep_for(20ms);
    }
    // Nobody, and asked just now: with a long wait between probes, so that a
    // slow read still finds the entry unresolved rather than failed.
    NETNS_EXPECT(WriteSysctl("net/ipv4/neigh/v0/retrans_time_ms", "5000"), r);
    Poke("10.78.0.5");
    table = Read(r);
    const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - scanStart);

    const NeighbourEntry* answered = Find(table, "10.78.0.2");
    const NeighbourEntry* left = Find(table, "10.78.0.3");
    const NeighbourEntry* failed = Find(table, "10.78.0.4");
    const NeighbourEntry* incomplete = Find(table, "10.78.0.5");
    NETNS_EXPECT(answered && left && failed && incomplete, r);
    if (!r.empty()) return r;
    const std::vector<uint8_t> peerMac = {0x02, 0x5a, 0x11, 0, 0, 0x02};
    NETNS_EXPECT(answered->state == NUD_REACHABLE && answered->linkAddress == peerMac, r);
    NETNS_EXPECT(answered->interfaceIndex > 0 && answered->hasTimes, r);
    NETNS_EXPECT(IsPresenceEvidence(*answered, sinceStart), r);
    // A new entry put in by hand is dated twice the base reachable time
    // (30 s) back: the ages are in USER_HZ ticks, else this is off by
    // HZ/USER_HZ.
    NETNS_EXPECT(left->state == NUD_STALE && left->linkAddress.size() == 6, r);
    NETNS_EXPECT(left->confirmedAge >= 55s && left->confirmedAge <= 65s, r);
    NETNS_EXPECT(!IsPresenceEvidence(*left, sinceStart), r);
    NETNS_EXPECT(failed->state == NUD_FAILED && !IsPresenceEvidence(*failed, sinceStart), r);
    NETNS_EXPECT(incomplete->state == NUD_INCOMPLETE && incomplete->linkAddress.empty(), r);
    NETNS_EXPECT(!IsPresenceEvidence(*incomplete, sinceStart), r);
    if (!r.empty())
      r += "ages (ms): answered " + std::to_string(answered->confirmedAge.count()) + ", left " +
           std::to_string(left->confirmedAge.count()) + ", since start " +
           std::to_string(sinceStart.count());
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}

TEST(NeighbourTableTest, AnyUserMayReadIt) {
  // The dump needs no capability: read it as nobody, in a namespace where
  // the table holds one entry.
  auto report = RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(Shell("ip link add v0 type veth peer name v1 && ip link set v0 up && "
                       "ip neigh replace 10.9.9.9 lladdr 02:00:00:00:00:09 dev v0 nud stale"),
                 r);
    NETNS_EXPECT(setgid(65534) == 0 && setuid(65534) == 0, r);
    auto read = ReadNeighbourTable();
    if (auto* e = std::get_if<SystemError>(&read)) return r + e->Message();
    NETNS_EXPECT(Find(std::get<std::vector<NeighbourEntry>>(read), "10.9.9.9") != nullptr, r);
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}
