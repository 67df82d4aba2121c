/*
 * Tests how sources of host facts are wrapped as HostFetchers, with lambdas as the sources. A
 * blocking source gives a fetcher with a lookup that returns its answer directly, while the peer
 * source gives one with an ask that returns at once and calls back later. An answer carries a fill
 * to apply to the facts, or the failure of the lookup. HostFetchers builds the list from whichever
 * sources are set.
 */
#include "HostFetchers.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace zarvent;
using namespace zarvent::scan;

namespace {

const ScanTarget kTarget{0x0100000A, "010.0.0.1"};

// An answer without a fill leaves the facts at their defaults, so an empty field means that
// nothing was written.
HostFacts Filled(const FactAnswer& answer) {
  HostFacts facts;
  if (answer.fill) answer.fill(facts);
  return facts;
}

}  // namespace

// Each blocking fetcher fills its own field, or fails with what could not be
// looked up for which address, leaving the sheet alone.
TEST(HostFetchersTest, BlockingFetchersFillTheirOwnFieldOrFail) {
  const MacAddress mac{0x00, 0x1B, 0x21, 0, 0, 1};
  const probe::SystemError shortage{"socket", EMFILE};
  {
    const HostFetcher name = ResolverNameFetcher([](uint32_t ip) {
      // The name depends on the address, which proves that the target's number reaches the source.
      return probe::LookupResult::Found(ip == kTarget.ip ? "pc.lab" : "elsewhere");
    });
    ASSERT_TRUE(name.lookup);
    EXPECT_FALSE(name.ask);
    const FactAnswer answer = name.lookup(kTarget);
    EXPECT_FALSE(answer.failure);
    const HostFacts facts = Filled(answer);
    EXPECT_EQ(facts.resolverName, "pc.lab");
    EXPECT_FALSE(facts.neighbourMac);
  }
  {
    const HostFetcher neighbour =
        NeighbourMacFetcher([&](uint32_t) { return probe::MacLookup::Found(mac); });
    const HostFacts facts = Filled(neighbour.lookup(kTarget));
    EXPECT_EQ(facts.neighbourMac, mac);
    EXPECT_EQ(facts.resolverName, "");
    EXPECT_FALSE(Filled(NeighbourMacFetcher([](uint32_t) {
                          return probe::MacLookup::NoAnswer();
                        }).lookup(kTarget))
                     .neighbourMac);
  }
  const struct {
    HostFetcher fetcher;
    ScanFact fact;
  } failing[] = {
      {ResolverNameFetcher([&](uint32_t) { return probe::LookupResult::Failed(shortage); }),
       ScanFact::ComputerName},
      {NeighbourMacFetcher([&](uint32_t) { return probe::MacLookup::Failed(shortage); }),
       ScanFact::MacAddress},
  };
  for (const auto& c : failing) {
    const FactAnswer answer = c.fetcher.lookup(kTarget);
    // The streamed number tells which row of the table failed.
    ASSERT_TRUE(answer.failure) << int(c.fact);
    EXPECT_FALSE(answer.fill) << int(c.fact);
    const ScanFailure& failure = *answer.failure;
    EXPECT_EQ(failure.stage, ScanStage::Lookup);
    EXPECT_EQ(failure.fact, c.fact);
    EXPECT_EQ(failure.address, "010.0.0.1");  // as typed
    EXPECT_EQ(failure.error.step, "socket");
    EXPECT_EQ(failure.error.err, EMFILE);
  }
}

// The host's own answers come later, once, into their own field; a question
// not asked never answers.
TEST(HostFetchersTest, ThePeerFetcherAsksAndAnswersLater) {
  // Keeping the callback here lets the test choose when the answer arrives, so it can check that
  // ask returned before any answer came.
  probe::PeerNameQuerier::Done pending;
  uint32_t asked = 0;
  const HostFetcher peer = PeerAnswerFetcher([&](uint32_t ip, probe::PeerNameQuerier::Done done) {
    asked = ip;
    pending = std::move(done);
    return true;
  });
  ASSERT_TRUE(peer.ask);
  EXPECT_FALSE(peer.lookup);
  int answers = 0;
  HostFacts facts;
  EXPECT_TRUE(peer.ask(kTarget, [&](FactAnswer answer) {
    ++answers;
    EXPECT_FALSE(answer.failure);
    if (answer.fill) answer.fill(facts);
  }));
  EXPECT_EQ(asked, kTarget.ip);
  EXPECT_EQ(answers, 0);
  pending(kTarget.ip, probe::PeerNames{"PC", "pc.local", {"_smb._tcp"}, true});
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(facts.peer.netbios, "PC");
  EXPECT_EQ(facts.peer.mdns, "pc.local");
  EXPECT_EQ(facts.peer.services, std::vector<std::string>{"_smb._tcp"});
  EXPECT_TRUE(facts.peer.fileServer);

  const HostFetcher refused =
      PeerAnswerFetcher([](uint32_t, probe::PeerNameQuerier::Done) { return false; });
  EXPECT_FALSE(refused.ask(kTarget, [&](FactAnswer) { ++answers; }));
  // The count is still 1 from the first fetcher, so the refused question never ran its callback.
  EXPECT_EQ(answers, 1);
}

// Only the sources given become fetchers; the blocking ones in the order
// they run, the resolver before the neighbour table.
TEST(HostFetchersTest, OneFetcherPerSourceGiven) {
  ScanFetchers sources;
  EXPECT_TRUE(HostFetchers(sources).empty());
  sources.hostName = [](uint32_t) { return probe::LookupResult::Found("first"); };
  sources.macAddress = [](uint32_t) {
    return probe::MacLookup::Found({0x00, 0x1B, 0x21, 0, 0, 1});
  };
  // The source may refuse, since this test looks just at whether ask is set and never calls it.
  sources.peerNames = [](uint32_t, probe::PeerNameQuerier::Done) { return false; };
  const std::vector<HostFetcher> fetchers = HostFetchers(sources);
  ASSERT_EQ(fetchers.size(), 3u);
  std::vector<std::string> order;
  for (const HostFetcher& f : fetchers) {
    if (f.ask) order.push_back("ask");
    if (!f.lookup) continue;
    const HostFacts facts = Filled(f.lookup(kTarget));
    // Each lookup leaves a mark of its own: "mac" if it filled the address, otherwise the name it
    // found, here "first". The expected list thus also fixes that the asking fetcher stands before
    // the blocking ones.
    order.push_back(facts.neighbourMac ? "mac" : facts.resolverName);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"ask", "first", "mac"}));
}
