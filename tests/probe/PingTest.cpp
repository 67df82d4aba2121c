// The echo component as the window owns it: properties, events, and the
// asynchronous lookup that completes on the owner's thread.
#include "Ping.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "FreshNetns.h"
#include "IpStatus.h"

using namespace zarvent::probe;
using zarvent::fakes::RunInFreshNetns;

namespace {

void ExpectClean(const std::optional<std::string>& report) {
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

template <typename Body>
std::string WithApp(Body body) {
  int argc = 1;
  char name[] = "ping_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  unsetenv("ZARVENT_ICMP_SOCKET");
  return body();
}

}  // namespace

TEST(PingTest, SettingsEventsAndOutcome) {
  ExpectClean(RunInFreshNetns([] {
    return WithApp([] {
      std::string r;
      TPing ping;
      ping.SetSize(56);
      ping.SetTimeout(500);
      ping.SetTTL(64);
      ping.SetFlags(0);
      NETNS_EXPECT(ping.property("Timeout").toInt() == 500, r);
      NETNS_EXPECT(ping.ProbeError() == 0, r);
      QSignalSpy requests(&ping, &TPing::OnEchoRequest), replies(&ping, &TPing::OnEchoReply),
          shown(&ping, &TPing::OnDisplay);
      ping.SetAddress("127.0.0.1");
      NETNS_EXPECT(ping.SendPing() == 1 && ping.ProbeError() == 0, r);
      NETNS_EXPECT(requests.count() == 1 && replies.count() == 1, r);
      NETNS_EXPECT(replies.count() == 1 && replies.at(0).at(2).toInt() == 1, r);
      ping.SetAddress("255.255.255.255");
      NETNS_EXPECT(ping.SendPing() == 0 && ping.ProbeError() == kIpBadDestination, r);
      NETNS_EXPECT(shown.count() == 1 && shown.at(0).at(2).toString() == "Invalid host address", r);
      return r;
    });
  }));
}

TEST(PingTest, LookupCompletesOnTheOwnersThreadAndAbortWins) {
  ExpectClean(RunInFreshNetns([] {
    return WithApp([] {
      std::string r;
      TPing ping;
      QSignalSpy done(&ping, &TPing::OnDnsLookupDone);

      // A dotted address needs no lookup: the event comes before BeginLookup returns.
      ping.BeginLookup("010.0.0.1");
      NETNS_EXPECT(done.count() == 1 && done.at(0).at(1).toUInt() == 0, r);
      NETNS_EXPECT(ping.LookupResult() == "8.0.0.1", r);  // classic rules: 010 is octal

      ping.AbortLookup();  // nothing pending: no event
      NETNS_EXPECT(done.count() == 1, r);

      ping.BeginLookup("localhost");
      NETNS_EXPECT(done.count() == 1, r);  // not before the event loop delivers it
      NETNS_EXPECT(done.wait(5000), r);
      NETNS_EXPECT(done.count() == 2 && done.at(1).at(1).toUInt() == 0, r);
      NETNS_EXPECT(ping.LookupResult() == "127.0.0.1", r);

      ping.BeginLookup("localhost");
      ping.AbortLookup();
      NETNS_EXPECT(done.count() == 3 && done.at(2).at(1).toUInt() == TPing::kLookupAborted, r);
      // The cancelled lookup's own completion must change nothing.
      QTest::qWait(300);
      NETNS_EXPECT(done.count() == 3, r);
      NETNS_EXPECT(!ping.LookupPending(), r);
      return r;
    });
  }));
}
