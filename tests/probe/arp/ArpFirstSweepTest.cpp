// The ARP-first sweep with an asker that stands in for ARP, over a real echo
// socket in a namespace of the test's own, where loopback answers: echo goes
// only to targets released by the plan or by an answer, each sighting comes
// before its target's verdict, and a silent target is settled without an echo
// request.
#include "ArpFirstSweep.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FreshNetns.h"
#include "IcmpChannel.h"
#include "IpStatus.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;
using zarvent::fakes::RunInFreshNetns;

namespace {

// Icmp:OutEchos of this namespace.
long EchoRequestsSent() {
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

// Plans targets 0, 1 and 3 for ARP; 0 answers (twice, two MACs) after a
// while, 1 stays silent, 3 answers; or fails before any plan.
class FakeAsker : public ArpAsker {
 public:
  explicit FakeAsker(bool fail) : fail_(fail) {}
  std::optional<SystemError> Ask(std::span<const uint32_t> targets, const ArpSweepSettings&,
                                 const PlanFn& plan, const SightingFn& seen, const SilentFn& silent,
                                 const StopSignal*) override {
    if (fail_) return SystemError{"no tables", EIO};
    std::vector<bool> asked(targets.size(), false);
    asked[0] = asked[1] = asked[3] = true;
    plan(asked);
    std::this_thread::sleep_for(50ms);
    seen({0, {2, 0, 0, 0, 0, 1}});
    seen({3, {2, 0, 0, 0, 0, 3}});
    seen({0, {2, 0, 0, 0, 0, 2}});
    std::this_thread::sleep_for(50ms);
    silent(1);
    return std::nullopt;
  }

 private:
  bool fail_;
};

}  // namespace

TEST(ArpFirstSweepTest, EchoOnlyToTargetsLetInAndSightingsBeforeVerdicts) {
  auto report = RunInFreshNetns([] {
    std::string r;
    auto opened = IcmpChannel::Open(IcmpChannel::Kind::Raw);
    if (auto* e = std::get_if<SystemError>(&opened)) return r + e->Message();
    auto channel = std::move(std::get<std::unique_ptr<IcmpChannel>>(opened));
    EchoSweeper sweeper(*channel);
    const std::vector<uint32_t> targets = {inet_addr("127.0.0.1"), inet_addr("127.0.0.2"),
                                           inet_addr("127.0.0.3"), inet_addr("127.0.0.4")};
    const EchoSettings settings{56, 1000, 64, 0, 1};
    for (bool fail : {false, true}) {
      FakeAsker asker(fail);
      std::vector<std::string> events;
      const long before = EchoRequestsSent();
      auto failure = ArpFirstSweep(
          sweeper, asker, targets, settings, ArpSweepSettings{},
          [&](std::size_t t, const EchoResult& result) {
            events.push_back("echo " + std::to_string(t) + " " +
                             (result.status == 0 ? "ok" : std::to_string(result.status)));
          },
          [&](const ArpSighting& s) {
            events.push_back("arp " + std::to_string(s.target) + " " + std::to_string(s.mac[5]));
          },
          nullptr);
      const long sent = EchoRequestsSent() - before;
      NETNS_EXPECT(!failure, r);
      auto at = [&](const std::string& e) {
        return std::find(events.begin(), events.end(), e) - events.begin();
      };
      const auto n = static_cast<long>(events.size());
      if (fail) {
        // Not asked after all: every target is swept by echo.
        NETNS_EXPECT(sent == 4 && n == 4, r);
        for (const char* e : {"echo 0 ok", "echo 1 ok", "echo 2 ok", "echo 3 ok"})
          NETNS_EXPECT(at(e) < n, r);
        continue;
      }
      // 0, 2 and 3 answer echo; 1 is settled unanswered without a request.
      NETNS_EXPECT(sent == 3, r);
      NETNS_EXPECT(n == 4 + 3, r);
      NETNS_EXPECT(at("arp 0 1") < at("echo 0 ok") && at("arp 3 3") < at("echo 3 ok"), r);
      NETNS_EXPECT(at("arp 0 2") < n && at("echo 2 ok") < n, r);
      NETNS_EXPECT(at("echo 1 " + std::to_string(kIpReqTimedOut)) < n, r);
      // Target 2, not on the link, goes at once, before any ARP answer.
      NETNS_EXPECT(at("echo 2 ok") < at("arp 0 1"), r);
      for (const std::string& e : events) r += n == 7 ? "" : e + "; ";
    }
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}
