#include "PacketArpAsker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "FreshNetns.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;
using zarvent::fakes::RunInFreshNetns;
using zarvent::fakes::Shell;

namespace {

bool Open(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace

// However many there are, every descriptor is closed once CloseAtOnce returns.
TEST(PacketArpAskerTest, CloseAtOnceClosesEveryDescriptorBeforeItReturns) {
  for (int count : {0, 1, 2, kArpLinks, 16}) {
    std::vector<OwnedFd> fds;
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      close(ends[1]);
      fds.emplace_back(ends[0]);
      numbers.push_back(ends[0]);
    }
    CloseAtOnce(std::move(fds));
    for (int fd : numbers) EXPECT_FALSE(Open(fd)) << count << " descriptors, " << fd << " open";
  }
}

// The links of one Ask are swept at once on one pace between them: at 1000
// requests a second (a burst of 100), 300 silent addresses on each of two
// links, two requests each, cannot be done before 1.1 s of requests and the
// last one's listening (each link on a pace of its own: 0.5 s and 0.1 s).
TEST(PacketArpAskerTest, TheLinksOfOneAskShareOnePace) {
  auto report = RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(Shell("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 && "
                       "ip link add v0 type veth peer name v1 && "
                       "ip link add w0 type veth peer name w1 && "
                       "for l in v0 v1 w0 w1; do ip link set $l up || exit 1; done && "
                       "ip addr add 10.76.0.1/22 dev v0 && ip addr add 10.75.0.1/22 dev w0"),
                 r);
    if (!r.empty()) return r;
    auto opened = PacketArpAsker::Open();
    if (auto* e = std::get_if<SystemError>(&opened)) return r + e->Message();
    PacketArpAsker& asker = *std::get<std::unique_ptr<PacketArpAsker>>(opened);
    constexpr int kPerLink = 300;
    std::vector<uint32_t> targets;
    for (uint32_t network : {ntohl(inet_addr("10.76.0.0")), ntohl(inet_addr("10.75.0.0"))})
      for (uint32_t host = 2; host < 2 + kPerLink; ++host) targets.push_back(htonl(network + host));
    std::size_t asked = 0;
    std::atomic<int> silent{0}, seen{0};
    const auto start = std::chrono::steady_clock::now();
    auto failure = asker.Ask(
        targets, {1000, 100, 100},
        [&](const std::vector<bool>& plan) { asked = std::count(plan.begin(), plan.end(), true); },
        [&](const ArpSighting&) { ++seen; }, [&](std::size_t) { ++silent; }, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    NETNS_EXPECT(!failure, r);
    NETNS_EXPECT(asked == targets.size(), r);
    NETNS_EXPECT(silent.load() == 2 * kPerLink && seen.load() == 0, r);
    NETNS_EXPECT(took >= 1200ms, r);
    if (took < 1200ms)
      r += "took " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
           " ms; ";
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make network namespaces";
  EXPECT_EQ(*report, "");
}
