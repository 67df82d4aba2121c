// Giving up capabilities, in child processes inside namespaces of the test's
// own: first as root with an ambient capability besides, then as a user who
// holds nothing to give up.
#include <netinet/in.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "Capabilities.h"
#include "FreshNetns.h"
#include "PrivilegeFixtures.h"

using namespace zarvent::probe;
using namespace zarvent::fakes;

namespace {

const std::string kNone = "0000000000000000";

void ExpectClean(const std::optional<std::string>& report) {
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

// CAP_NET_RAW also in the inheritable and ambient sets, as a launcher might leave it.
bool RaiseAmbientNetRaw() {
  cap_t caps = cap_get_proc();
  cap_value_t raw = CAP_NET_RAW;
  bool ok = caps && cap_set_flag(caps, CAP_INHERITABLE, 1, &raw, CAP_SET) == 0 &&
            cap_set_proc(caps) == 0 && cap_set_ambient(CAP_NET_RAW, CAP_SET) == 0;
  cap_free(caps);
  return ok;
}

TEST(CapabilitiesTest, RootGivesUpEverySetButKeepsTheSocketItOpened) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(RaiseAmbientNetRaw(), r);
    NETNS_EXPECT(StatusField("CapAmb") != kNone, r);
    NETNS_EXPECT(HoldsAnyCapability(), r);
    int opened = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    NETNS_EXPECT(opened >= 0, r);

    std::optional<SystemError> failure = DropAllCapabilities();
    if (failure) r += "DropAllCapabilities: " + failure->Message() + "; ";
    for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapAmb"}) {
      if (StatusField(set) != kNone) r += std::string(set) + " is " + StatusField(set) + "; ";
    }
    NETNS_EXPECT(!HoldsAnyCapability(), r);
    NETNS_EXPECT(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP) < 0 && errno == EPERM, r);
    // What zarvent-scan relies on: the socket opened before still pings.
    NETNS_EXPECT(LoopbackAnswersOn(opened), r);
    close(opened);
    return r;
  }));
}

TEST(CapabilitiesTest, NothingToGiveUpIsNoError) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(BecomeNobody(), r);
    NETNS_EXPECT(!HoldsAnyCapability(), r);
    NETNS_EXPECT(!DropAllCapabilities(), r);
    NETNS_EXPECT(!DropAllCapabilities(), r);
    NETNS_EXPECT(!HoldsAnyCapability(), r);
    return r;
  }));
}

}  // namespace
