// One talk with a helper, in each of its modes, against fakes that answer
// rightly, wait for another sweep, break the protocol or die mid-way; and
// what the two users of the talk make of it: the ARP-only asker's silent
// targets and wait, and the datagram socket's ARP-first sweep hearing the
// helper's wait.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FakeIcmpHelper.h"
#include "FreshNetns.h"
#include "HelperArpAsker.h"
#include "HelperConversation.h"
#include "IcmpHelperProtocol.h"
#include "IpStatus.h"
#include "OpenEchoProber.h"
#include "PrivilegeFixtures.h"

using namespace zarvent::probe;
using namespace zarvent::fakes;
using namespace zarvent::helper;

namespace {

const EchoSettings kQuick{56, 1000, 64, 0, 0};

// What one talk told, in order: "wait", "echo INDEX STATUS", "arp INDEX
// MAC", "end"; and how it ended.
struct Told {
  std::vector<std::string> events;
  std::optional<SystemError> error;
  bool stopped = false;
};

HelperEvents Recording(Told& told) {
  HelperEvents events;
  events.result = [&told](std::size_t index, const EchoResult& r) {
    told.events.push_back("echo " + std::to_string(index) + " " + std::to_string(r.status));
  };
  events.sighting = [&told](std::size_t index, const MacAddress& mac) {
    told.events.push_back("arp " + std::to_string(index) + " " + MacText(mac));
  };
  events.waiting = [&told] { told.events.push_back("wait"); };
  events.ended = [&told] { told.events.push_back("end"); };
  return events;
}

Told Talk(const std::string& path, ArpMode mode, std::size_t count = 3,
          const StopSignal* stop = nullptr, HelperEvents* events = nullptr) {
  Told told;
  HelperConversation talk(path, 2000);
  told.error = talk.Start(stop);
  if (!told.error && !talk.stopped())
    told.error = talk.Send(std::vector<uint32_t>(count, inet_addr("10.0.0.1")), kQuick, mode, 0);
  if (!told.error && !talk.stopped())
    told.error = talk.Run(events ? *events : Recording(told), stop);
  told.stopped = talk.stopped();
  return told;
}

struct TalkRow {
  const char* fake;
  ArpMode mode;
  std::vector<std::string> events;
  int error;  // 0: the talk ended as it should
};

void PrintTo(const TalkRow& row, std::ostream* out) {
  *out << row.fake << ", arp " << static_cast<int>(row.mode);
}

class HelperConversationTest : public testing::TestWithParam<TalkRow> {};

// Every handler hears what the helper said, in its order, under the
// request's index; the end only when the helper ended as it should; and
// neither a descriptor nor a process outlives the talk.
TEST_P(HelperConversationTest, DispatchesEveryReplyInOrderAndEndsClean) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string fake = folder.Link(ZARVENT_FAKE_ICMP_HELPER, GetParam().fake);
  ASSERT_FALSE(fake.empty());
  const int before = OpenDescriptorCount();
  Told told = Talk(fake, GetParam().mode);
  EXPECT_EQ(told.events, GetParam().events);
  if (GetParam().error == 0) {
    EXPECT_FALSE(told.error.has_value()) << told.error->Message();
  } else {
    ASSERT_TRUE(told.error.has_value());
    EXPECT_EQ(told.error->err, GetParam().error) << told.error->Message();
    EXPECT_NE(told.error->Message().find(fake), std::string::npos) << told.error->Message();
  }
  EXPECT_FALSE(told.stopped);
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_FALSE(HasChildren());
}

const std::string kMac0 = "arp 0 02:00:00:00:00:00", kMac0b = "arp 0 02:00:00:00:01:00",
                  kMac1 = "arp 1 02:00:00:00:00:01", kMac2 = "arp 2 02:00:00:00:00:02";

INSTANTIATE_TEST_SUITE_P(
    BothModes, HelperConversationTest,
    testing::Values(
        TalkRow{"answers-all", ArpMode::kNone, {"echo 0 0", "echo 1 1", "echo 2 2", "end"}, 0},
        TalkRow{"arp-answers",
                ArpMode::kArpFirst,
                {kMac0, kMac0b, "echo 0 0", kMac1, "echo 1 1", kMac2, "echo 2 2", "end"},
                0},
        TalkRow{"arp-answers", ArpMode::kArpOnly, {kMac0, kMac0b, kMac2, "end"}, 0},
        TalkRow{
            "waits-first", ArpMode::kNone, {"wait", "echo 0 0", "echo 1 1", "echo 2 2", "end"}, 0},
        TalkRow{"waits-first", ArpMode::kArpOnly, {"wait", kMac0, kMac0b, kMac2, "end"}, 0},
        // The protocol says it once, before anything else.
        TalkRow{"waits-twice", ArpMode::kNone, {"wait"}, EPROTO},
        TalkRow{"waits-twice", ArpMode::kArpOnly, {"wait"}, EPROTO},
        TalkRow{"waits-late", ArpMode::kNone, {"echo 0 0"}, EPROTO},
        TalkRow{"waits-late", ArpMode::kArpOnly, {kMac0, kMac0b}, EPROTO},
        // Dead before its end: what came is told, the end is not.
        TalkRow{"exits-mid-sweep", ArpMode::kNone, {"echo 0 0"}, EPROTO},
        TalkRow{"exits-mid-sweep", ArpMode::kArpOnly, {"arp 0 02:00:00:00:00:01"}, EPROTO},
        TalkRow{"stays-after-end", ArpMode::kArpOnly, {}, EPROTO},
        // A sighting answers no request without ARP, a result no ARP-only one.
        TalkRow{"no-arp-but-sights", ArpMode::kNone, {}, EPROTO},
        TalkRow{"no-arp-but-sights", ArpMode::kArpOnly, {"arp 0 02:00:00:00:00:01"}, EPROTO}),
    [](const auto& info) {
      std::string name =
          std::string(info.param.fake) + "_arp" + std::to_string(static_cast<int>(info.param.mode));
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// A helper whose wait for the user's earlier sweep ran out: the talk says
// so in its own step, not as a failed sweep; the same end without the wait
// before it is the sweep's failure.
TEST(HelperConversationTurnTest, AWaitThatRunsOutIsNoFailedSweep) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  struct Row {
    const char* fake;
    ArpMode mode;
    std::vector<std::string> events;
    const char* step;
    int error;
  };
  const Row rows[] = {
      {"waits-too-long", ArpMode::kNone, {"wait"}, step::kHelperTurnWait, 0},
      {"waits-too-long", ArpMode::kArpOnly, {"wait"}, step::kHelperTurnWait, 0},
      {"ends-timed-out", ArpMode::kNone, {}, step::kHelperEchoSweep, ETIMEDOUT},
      {"ends-timed-out", ArpMode::kArpOnly, {}, step::kHelperArpSweep, ETIMEDOUT},
  };
  for (const char* mode : {"waits-too-long", "ends-timed-out"})
    ASSERT_FALSE(folder.Link(ZARVENT_FAKE_ICMP_HELPER, mode).empty());
  for (const Row& row : rows) {
    const std::string fake = folder.path() + "/" + row.fake;
    Told told = Talk(fake, row.mode);
    const std::string tag = std::string(row.fake) + ", arp " + std::to_string(int(row.mode));
    EXPECT_EQ(told.events, row.events) << tag;
    ASSERT_TRUE(told.error.has_value()) << tag;
    EXPECT_EQ(told.error->step, row.step) << tag;
    EXPECT_EQ(told.error->err, row.error) << tag;
  }
  EXPECT_FALSE(HasChildren());
}

// Stop while the helper waits for another sweep: the talk ends without an
// end or an error, and the helper goes with it (this one, deaf to our end
// closing, is killed at the reap deadline).
TEST(HelperConversationStopTest, StopWhileWaitingEndsTheTalkAndTheHelper) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string fake = folder.Link(ZARVENT_FAKE_ICMP_HELPER, "stalls");
  for (ArpMode mode : {ArpMode::kNone, ArpMode::kArpOnly}) {
    StopSignal stop;
    ASSERT_FALSE(stop.failure().has_value());
    Told told;
    HelperEvents events = Recording(told);
    events.waiting = [&] {
      told.events.push_back("wait");
      stop.raise();
    };
    Told result = Talk(fake, mode, 3, &stop, &events);
    EXPECT_EQ(told.events, std::vector<std::string>{"wait"});
    EXPECT_FALSE(result.error.has_value()) << result.error->Message();
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(HasChildren());
  }
}

// The ARP-only asker on a link of a namespace of the test's own: sightings
// under the targets' own indices, every asked target that never answered
// told silent once the helper has ended, the wait told, and nothing silent
// when the helper died before its end.
std::string AskThroughFake(const std::string& folderPath) {
  std::string r;
  NETNS_EXPECT(Shell("ip link add zconv0 type veth peer name zconv1 && "
                     "ip addr add 10.79.0.1/24 dev zconv0 && ip link set zconv0 up && "
                     "ip link set zconv1 up"),
               r);
  if (!r.empty()) return r;
  // 0..3 on the link, 4 without a route: never asked, never silent.
  const std::vector<uint32_t> targets = {inet_addr("10.79.0.2"), inet_addr("10.79.0.3"),
                                         inet_addr("10.79.0.4"), inet_addr("10.79.0.5"),
                                         inet_addr("10.99.0.1")};
  struct Row {
    const char* fake;
    std::set<std::string> seen;
    std::set<std::size_t> silent;
    int waits;
    bool fails;
  };
  const Row rows[] = {
      {"arp-answers",
       {"0 02:00:00:00:00:00", "0 02:00:00:00:01:00", "2 02:00:00:00:00:02"},
       {1, 3},
       0,
       false},
      {"waits-first",
       {"0 02:00:00:00:00:00", "0 02:00:00:00:01:00", "2 02:00:00:00:00:02"},
       {1, 3},
       1,
       false},
      {"exits-mid-sweep", {"0 02:00:00:00:00:01"}, {}, 0, true},
  };
  for (const Row& row : rows) {
    const std::string fake = folderPath + "/" + row.fake;
    auto started = HelperArpAsker::Start(fake);
    auto* asker = std::get_if<std::unique_ptr<HelperArpAsker>>(&started);
    NETNS_EXPECT(asker, r);
    if (!asker) continue;
    std::mutex mutex;
    std::set<std::string> seen;
    std::multiset<std::size_t> silent;
    std::vector<bool> planned;
    int waits = 0;
    (*asker)->SetWaitObserver([&] { ++waits; });
    auto failure = (*asker)->Ask(
        targets, ArpSweepSettings{}, [&](const std::vector<bool>& asked) { planned = asked; },
        [&](const ArpSighting& s) {
          std::lock_guard lock(mutex);
          seen.insert(std::to_string(s.target) + " " + MacText(s.mac));
        },
        [&](std::size_t target) {
          std::lock_guard lock(mutex);
          silent.insert(target);
        },
        nullptr);
    const std::string tag = std::string(row.fake) + ": ";
    if (failure.has_value() != row.fails) r += tag + "failure as expected; ";
    if (planned != std::vector<bool>{true, true, true, true, false}) r += tag + "plan; ";
    if (seen != row.seen) r += tag + "sightings; ";
    if (silent != std::multiset<std::size_t>(row.silent.begin(), row.silent.end()))
      r += tag + "silent targets; ";
    if (waits != row.waits) r += tag + "waits " + std::to_string(waits) + "; ";
  }
  NETNS_EXPECT(!HasChildren(), r);
  return r;
}

TEST(HelperConversationUseTest, TheArpOnlyAskerTellsSilentTargetsAndItsWait) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  for (const char* mode : {"arp-answers", "waits-first", "exits-mid-sweep"})
    ASSERT_FALSE(folder.Link(ZARVENT_FAKE_ICMP_HELPER, mode).empty());
  auto report = RunInFreshNetns([&] { return AskThroughFake(folder.path()); });
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

// An ordinary user's scan where unprivileged ICMP is open: its own datagram
// socket for echo, the helper for ARP only. The helper's wait reaches the
// prober's wait observer once; the targets silent to ARP are reported
// unanswered, the others answer the echo (a peer answers at .2 and .4).
// With runsOut, the helper's wait runs out: the sweep's error says so, and
// no sighting comes.
std::string DatagramSweepHearsTheHelpersWait(const std::string& fake, bool runsOut) {
  std::string r;
  PeerNetns peer("conv");
  NETNS_EXPECT(peer.ok(), r);
  NETNS_EXPECT(Shell("ip link add zconv0 type veth peer name zconv1 && "
                     "ip addr add 10.79.0.1/24 dev zconv0 && ip link set zconv0 up && "
                     "ip link set zconv1 netns " +
                     peer.name()),
               r);
  NETNS_EXPECT(peer.Run("ip link set zconv1 name eth0 && ip addr add 10.79.0.2/24 dev eth0 && "
                        "ip addr add 10.79.0.4/24 dev eth0 && ip link set eth0 up && "
                        "ip link set lo up"),
               r);
  NETNS_EXPECT(WriteSysctl("net/ipv4/ping_group_range", "0 2147483647"), r);
  NETNS_EXPECT(setenv("ZARVENT_ICMP_SOCKET", "datagram", 1) == 0, r);
  NETNS_EXPECT(setenv("ZARVENT_ARP", "helper", 1) == 0, r);
  if (!r.empty()) return r;
  auto opened = OpenEchoProber(fake);
  auto* access = std::get_if<EchoAccess>(&opened);
  if (!access) return r + "no prober: " + std::get<SystemError>(opened).Message();
  NETNS_EXPECT(access->path == EchoPath::Datagram && access->prober->SeesArp(), r);
  int waits = 0;
  std::vector<std::string> sighted;
  access->prober->SetWaitObserver([&] { ++waits; });
  access->prober->SetArpObserver([&](const ArpSighting& s) {
    sighted.push_back(std::to_string(s.target) + " " + MacText(s.mac));
  });
  // The fake sights the even places of its request: .2 and .4.
  const std::vector<uint32_t> targets = {inet_addr("10.79.0.2"), inet_addr("10.79.0.3"),
                                         inet_addr("10.79.0.4"), inet_addr("10.79.0.5")};
  std::vector<int> status(targets.size(), -1);
  auto failure = access->prober->Sweep(
      targets, kQuick, [&](std::size_t target, const EchoResult& e) { status[target] = e.status; },
      nullptr);
  NETNS_EXPECT(waits == 1, r);
  if (runsOut) {
    NETNS_EXPECT(failure && failure->step == step::kHelperTurnWait, r);
    NETNS_EXPECT(sighted.empty(), r);
    NETNS_EXPECT(!HasChildren(), r);
    return r;
  }
  NETNS_EXPECT(!failure, r);
  NETNS_EXPECT((status == std::vector<int>{kIpSuccess, kIpReqTimedOut, kIpSuccess, kIpReqTimedOut}),
               r);
  std::sort(sighted.begin(), sighted.end());
  NETNS_EXPECT((sighted == std::vector<std::string>{"0 02:00:00:00:00:00", "0 02:00:00:00:01:00",
                                                    "2 02:00:00:00:00:02"}),
               r);
  NETNS_EXPECT(!HasChildren(), r);
  return r;
}

TEST(HelperConversationUseTest, TheDatagramSocketsArpFirstSweepHearsTheHelpersWait) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  for (const char* mode : {"waits-first", "waits-too-long"}) {
    const std::string fake = folder.Link(ZARVENT_FAKE_ICMP_HELPER, mode);
    ASSERT_FALSE(fake.empty());
    const bool runsOut = std::string(mode) == "waits-too-long";
    auto report = RunInFreshNetns([&] { return DatagramSweepHearsTheHelpersWait(fake, runsOut); });
    if (!report) GTEST_SKIP() << "needs root to make a network namespace";
    EXPECT_EQ(*report, "") << mode;
  }
}

}  // namespace
