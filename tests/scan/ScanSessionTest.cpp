#include "ScanSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>

#include "FakeProber.h"
#include "HostLookup.h"
#include "RangeValidation.h"
#include "ScanTexts.h"

using namespace zarvent;
using namespace zarvent::scan;

namespace {

// Writes down what a window would show after each address.
struct RecordingObserver : ScanObserver {
  int started = -1;
  std::vector<std::string> label4, label5, addresses;
  int finished = 0;
  std::size_t rowsWhenFinished = 0;
  void ScanStarted(int count) override { started = count; }
  void AddressScanned(const ResultStore& s, const ResultRecord& r) override {
    addresses.push_back(r.address);
    label4.push_back(FailCountText(s.FailCount()));
    label5.push_back(ScannedCountText(s.ScannedCount(), s.SuccessCount()));
    EXPECT_EQ(s.Records()->size(), static_cast<std::size_t>(s.ScannedCount()));
    EXPECT_EQ(s.Shown().size(), static_cast<std::size_t>(s.ScannedCount()));
  }
  void ScanFinished(const ResultStore& s) override {
    ++finished;
    rowsWhenFinished = s.Records()->size();
  }
};

struct ScanFixture : testing::Test {
  fakes::FakeProber prober;
  ResultStore store;
  RecordingObserver observer;
  std::atomic<int> nameCalls{0};

  ScanFetchers Fetchers() {
    return {&prober,
            [this](uint32_t ip) {
              ++nameCalls;
              return probe::LookupResult::Found("host-" + fakes::Dotted(ip));
            },
            [](uint32_t) {
              return probe::MacLookup::Found({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
            }};
  }
  static ScanRequest Request(const std::string& prefix, int start, int end) {
    auto range = ValidateRange(prefix, std::to_string(start), std::to_string(end));
    EXPECT_TRUE(std::holds_alternative<ScanRange>(range)) << prefix;
    return ScanRequest{RangeTargets(std::get<ScanRange>(range)), {56, 1, 64, 0}};
  }
  void Run(const std::string& prefix, int start, int end) {
    ScanSession session(store, observer, Request(prefix, start, end), Fetchers());
    session.Start();
    session.RunToEnd();
  }
  // The stored record of a row, numbered from 1.
  const ResultRecord& Row(std::size_t number) const { return store.Records()->at(number - 1); }
  std::vector<std::string> SeenTargets() const {
    std::vector<std::string> out;
    for (uint32_t ip : prober.seenTargets) out.push_back(fakes::Dotted(ip));
    return out;
  }
};

}  // namespace

TEST_F(ScanFixture, DeliversInHostOrderWhateverOrderProbesFinish) {
  prober.status = {{"10.1.2.3", 0}, {"10.1.2.5", 0}, {"10.1.2.4", 11003}};
  Run("10.1.2", 1, 6);
  EXPECT_EQ(observer.started, 6);
  EXPECT_EQ(observer.addresses, (std::vector<std::string>{"10.1.2.1", "10.1.2.2", "10.1.2.3",
                                                          "10.1.2.4", "10.1.2.5", "10.1.2.6"}));
  EXPECT_EQ(observer.label4.back(), "  检测结果：4个IP不能Ping通");
  EXPECT_EQ(observer.label5[2], " 共3行,其中1个IP能Ping通");
  EXPECT_EQ(observer.finished, 1);
  EXPECT_EQ(CellsOf(Row(3)),
            (RecordCells{"3", "10.1.2.3", "连接成功", "host-10.1.2.3", "00-11-22-33-44-55"}));
  EXPECT_EQ(CellsOf(Row(4)), (RecordCells{"4", "10.1.2.4", "网络断开", "无", "无"}));
  EXPECT_EQ(nameCalls, 2);  // no lookup for an address that did not answer
  EXPECT_EQ(prober.seenSettings.size, 56);
  EXPECT_EQ(prober.seenSettings.timeoutMs, 1);
  EXPECT_EQ(prober.seenSettings.ttl, 64);
}

TEST_F(ScanFixture, WholeRangeAndSingleAddress) {
  Run("10.0.0", 0, 255);
  ASSERT_EQ(store.Records()->size(), 256u);
  EXPECT_EQ(store.Records()->front().index, 1);
  EXPECT_EQ(store.Records()->front().address, "10.0.0.0");
  EXPECT_EQ(store.Records()->back().index, 256);
  EXPECT_EQ(store.Records()->back().address, "10.0.0.255");
  EXPECT_EQ(store.Shown().size(), 256u);
  EXPECT_EQ(observer.label5.back(), " 共256行,其中0个IP能Ping通");
  EXPECT_TRUE(store.Entries(true).empty());

  store.Reset();  // the query command always resets first
  RecordingObserver second;
  ScanSession one(store, second, Request("10.0.0", 5, 5), Fetchers());
  one.Start();
  one.RunToEnd();
  EXPECT_EQ(store.Records()->size(), 1u);
  EXPECT_EQ(second.finished, 1);
}

// The address that is probed and looked up is the one the checks read; the
// row shows the prefix as typed.
TEST_F(ScanFixture, ProbesTheAddressTheChecksReadAndShowsItAsTyped) {
  struct Case {
    const char* prefix;
    const char* probed;
  };
  const Case cases[] = {
      {"010.77.0", "10.77.0.1"},  // leading zeros stay decimal, never octal
      {"10.08.0", "10.8.0.1"},    // no octal digit 8 to trip over
      {"0xA.77.0", "10.77.0.1"},  // hexadecimal parts still work
      {"$C0.168.1", "192.168.1.1"}, {"+10.0.0", "10.0.0.1"}, {"10. 0.0", "10.0.0.1"},
  };
  for (const Case& c : cases) {
    prober.status = {{c.probed, 0}};
    store.Reset();
    Run(c.prefix, 1, 1);
    EXPECT_EQ(SeenTargets(), std::vector<std::string>{c.probed}) << c.prefix;
    const std::string shown = std::string(c.prefix) + ".1";
    EXPECT_EQ(CellsOf(Row(1)), (RecordCells{"1", shown, "连接成功", std::string("host-") + c.probed,
                                            "00-11-22-33-44-55"}))
        << c.prefix;
  }
}

TEST_F(ScanFixture, ALookupThatFailsHereEndsTheScanWithItsReason) {
  prober.status = {{"10.0.0.1", 0}, {"10.0.0.2", 0}};
  const struct {
    bool nameFails;
    ScanFact fact;
  } cases[] = {{true, ScanFact::ComputerName}, {false, ScanFact::MacAddress}};
  for (const auto& c : cases) {
    const probe::SystemError error{"getnameinfo", EMFILE};
    ScanFetchers f{&prober, [](uint32_t) { return probe::LookupResult::Found("x"); },
                   [](uint32_t) { return probe::MacLookup::NoAnswer(); }};
    if (c.nameFails)
      f.hostName = [error](uint32_t) { return probe::LookupResult::Failed(error); };
    else
      f.macAddress = [error](uint32_t) { return probe::MacLookup::Failed(error); };
    ScanSession session(store, observer, Request("10.0.0", 1, 2), f);
    session.Start();
    try {
      session.RunToEnd();
      ADD_FAILURE() << "no failure for " << int(c.fact);
    } catch (const ScanError& e) {
      const ScanFailure& failure = e.failure();
      EXPECT_EQ(failure.stage, ScanStage::Lookup) << e.what();
      EXPECT_EQ(failure.fact, c.fact) << e.what();
      // Either host's lookup may be the first to fail.
      EXPECT_TRUE(failure.address == "10.0.0.1" || failure.address == "10.0.0.2") << e.what();
      EXPECT_EQ(failure.error.step, "getnameinfo") << e.what();
      EXPECT_EQ(failure.error.err, EMFILE) << e.what();
    }
    // No row claims "无" for a host that was never looked up properly.
    for (const ResultRecord* r : store.Shown()) EXPECT_FALSE(r->Answered()) << r->address;
  }
}

TEST_F(ScanFixture, ASweepThatFailsHereEndsTheScanWithItsReason) {
  prober.failure = probe::SystemError{"ppoll", ENOMEM};
  ScanSession session(store, observer, Request("10.0.0", 1, 3), Fetchers());
  session.Start();
  EXPECT_THROW(
      {
        try {
          session.RunToEnd();
        } catch (const ScanError& e) {
          EXPECT_EQ(e.failure().stage, ScanStage::Echo) << e.what();
          EXPECT_EQ(e.failure().error.step, "ppoll") << e.what();
          EXPECT_EQ(e.failure().error.err, ENOMEM) << e.what();
          throw;
        }
      },
      ScanError);
  EXPECT_EQ(observer.finished, 0);
}

TEST_F(ScanFixture, SlowNameLookupHoldsBackLaterAddressesButNotTheirLookups) {
  prober.status = {{"10.0.0.1", 0}, {"10.0.0.2", 0}, {"10.0.0.3", 0}};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  ScanFetchers f{&prober,
                 [&](uint32_t ip) {
                   ++started;
                   if (fakes::Dotted(ip) == "10.0.0.1") released.wait();
                   return probe::LookupResult::Found(fakes::Dotted(ip));
                 },
                 [](uint32_t) { return probe::MacLookup::NoAnswer(); }};
  ScanSession session(store, observer, Request("10.0.0", 1, 3), f);
  session.Start();
  // The other two lookups run while the first is stuck; nothing is delivered out of order.
  while (started < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(session.Deliver());
  EXPECT_TRUE(observer.addresses.empty());
  release.set_value();
  session.RunToEnd();
  EXPECT_EQ(observer.addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
}

// A record carries when its address was seen, not when its slow lookup let
// it out: the inventory orders sightings by it.
TEST_F(ScanFixture, EachRecordCarriesTheTimeItWasSeen) {
  prober.status = {{"10.0.0.1", 0}};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> looking{false};
  ScanFetchers f{&prober,
                 [&](uint32_t) {
                   looking = true;
                   released.wait();
                   return probe::LookupResult::Found("slow");
                 },
                 [](uint32_t) { return probe::MacLookup::NoAnswer(); }};
  const std::int64_t before = std::time(nullptr);
  ScanSession session(store, observer, Request("10.0.0", 1, 2), f);
  session.Start();
  while (!looking) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::int64_t seen = std::time(nullptr);
  // The lookup ends in a later second than the sighting.
  while (std::time(nullptr) == seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  release.set_value();
  session.RunToEnd();
  EXPECT_GE(Row(1).observedAt, before);
  EXPECT_LE(Row(1).observedAt, seen);
  EXPECT_EQ(Row(1).name, "slow");
  // The silent one: when its wait ended.
  EXPECT_GE(Row(2).observedAt, before);
  EXPECT_LE(Row(2).observedAt, std::time(nullptr));
}

// One thread went idle after a lookup; two more lookups come back to back,
// and the first of them (the lowest address, taken first) hangs on its
// resolver until the other has begun: each waiting lookup gets a thread.
TEST_F(ScanFixture, ALookupNeverWaitsBehindAnotherOnesSlowResolver) {
  prober.status = {{"10.0.0.1", 0}, {"10.0.0.2", 0}, {"10.0.0.3", 0}};
  std::atomic<bool> thirdLooked{false}, secondBegun{false}, firstWaitedOut{false};
  prober.beforeVerdict = [&](const std::string& dotted) {
    if (dotted != "10.0.0.2") return;
    while (!thirdLooked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // its thread goes idle
  };
  ScanFetchers f{&prober,
                 [&](uint32_t ip) {
                   const std::string dotted = fakes::Dotted(ip);
                   if (dotted == "10.0.0.3") thirdLooked = true;
                   if (dotted == "10.0.0.2") secondBegun = true;
                   if (dotted == "10.0.0.1") {
                     const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                     while (!secondBegun && std::chrono::steady_clock::now() < until)
                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     firstWaitedOut = !secondBegun;
                   }
                   return probe::LookupResult::Found(dotted);
                 },
                 [](uint32_t) { return probe::MacLookup::NoAnswer(); }};
  ScanSession session(store, observer, Request("10.0.0", 1, 3), f);
  session.Start();
  session.RunToEnd();
  EXPECT_FALSE(firstWaitedOut) << "10.0.0.2 waited behind 10.0.0.1's resolver";
  EXPECT_EQ(observer.addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
}

TEST_F(ScanFixture, LookupsInFlightStayBounded) {
  for (int n = 0; n < 40; ++n) prober.status["10.0.0." + std::to_string(n)] = 0;
  std::atomic<int> inFlight{0}, peak{0};
  ScanFetchers f{&prober,
                 [&](uint32_t ip) {
                   int now = ++inFlight;
                   int seen = peak.load();
                   while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                   }
                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   --inFlight;
                   return probe::LookupResult::Found(fakes::Dotted(ip));
                 },
                 [](uint32_t) { return probe::MacLookup::NoAnswer(); }};
  ScanRequest request = Request("10.0.0", 0, 39);
  request.maxLookups = 4;
  ScanSession session(store, observer, request, f);
  session.Start();
  session.RunToEnd();
  EXPECT_EQ(store.SuccessCount(), 40);
  EXPECT_LE(peak.load(), 4);
  EXPECT_GE(peak.load(), 2);  // they do overlap
}

TEST_F(ScanFixture, CancelEndsAtOnceWhileALookupHangs) {
  prober.status = {{"10.0.0.1", 0}};
  auto hang = std::make_shared<std::promise<void>>();
  std::shared_future<void> never = hang->get_future().share();
  std::atomic<bool> entered{false};
  ScanFetchers f{&prober,
                 [never, &entered](uint32_t) {
                   entered = true;
                   never.wait();
                   return probe::LookupResult::Found("x");
                 },
                 [](uint32_t) { return probe::MacLookup::NoAnswer(); }};
  {
    ScanSession session(store, observer, Request("10.0.0", 1, 2), f);
    session.Start();
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    session.Cancel();
    session.RunToEnd();  // must return although the lookup never does
    EXPECT_FALSE(session.Finished());
    EXPECT_EQ(observer.finished, 0);
  }
  hang->set_value();  // let the detached lookup thread end
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Names come from the resolver first; where it has none, from the host
// itself, NetBIOS before mDNS; the host is asked at once, not after the
// resolver gave up; the shown name is decoded.
TEST_F(ScanFixture, NamesFromTheResolverElseFromTheHostItself) {
  struct Host {
    const char* address;
    const char* resolver;
    probe::PeerNames peer;
    const char* shown;
    NameSource source;
  };
  const Host hosts[] = {
      {"10.0.0.1", "pc.lab.example", {"PC", "pc.local"}, "pc.lab.example", NameSource::Resolver},
      {"10.0.0.2", "", {"WINBOX-07", "winbox.local"}, "WINBOX-07", NameSource::Netbios},
      {"10.0.0.3", "", {"", "macmini-lab.local"}, "macmini-lab.local", NameSource::Mdns},
      {"10.0.0.4", "", {"", ""}, "无", NameSource::None},
      {"10.0.0.5", "", {"", "xn--mller-pc-65a.local"}, "müller-pc.local", NameSource::Mdns},
  };
  std::map<std::string, Host> byAddress;
  for (const Host& h : hosts) {
    prober.status[h.address] = 0;
    byAddress[h.address] = h;
  }
  std::mutex mutex;
  std::vector<std::string> askedBeforeResolver;
  std::set<std::string> resolverDone;
  ScanFetchers f{&prober,
                 [&](uint32_t ip) {
                   std::lock_guard lock(mutex);
                   resolverDone.insert(fakes::Dotted(ip));
                   return probe::LookupResult::Found(byAddress[fakes::Dotted(ip)].resolver);
                 },
                 [](uint32_t) {
                   return probe::MacLookup::Found({0x00, 0x1B, 0x21, 0x00, 0x00, 0x01});
                 },
                 [](const probe::MacAddress& mac) {
                   return mac[0] == 0x00 && mac[1] == 0x1B && mac[2] == 0x21 ? "Intel" : "";
                 },
                 [&](uint32_t ip, probe::PeerNameQuerier::Done done) {
                   {
                     std::lock_guard lock(mutex);
                     if (!resolverDone.count(fakes::Dotted(ip)))
                       askedBeforeResolver.push_back(fakes::Dotted(ip));
                   }
                   done(ip, byAddress[fakes::Dotted(ip)].peer);
                   return true;
                 },
                 [](const std::string& name) {
                   return name == "xn--mller-pc-65a.local" ? std::string("müller-pc.local") : name;
                 }};
  ScanSession session(store, observer, Request("10.0.0", 1, 5), f);
  session.Start();
  session.RunToEnd();
  ASSERT_EQ(store.Records()->size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const ResultRecord& r = (*store.Records())[i];
    EXPECT_EQ(CellsOf(r)[3], hosts[i].shown) << r.address;
    EXPECT_EQ(r.nameSource, hosts[i].source) << r.address;
    EXPECT_EQ(r.Vendor(), "Intel") << r.address;
    EXPECT_TRUE(r.rttMs.has_value()) << r.address;
  }
  EXPECT_EQ(askedBeforeResolver.size(), 5u);  // every host asked at its echo reply
}

TEST_F(ScanFixture, AHostThatAnswersLaterStillGetsItsName) {
  prober.status = {{"10.0.0.1", 0}, {"10.0.0.2", 0}};
  std::mutex mutex;
  std::vector<probe::PeerNameQuerier::Done> waiting;
  ScanFetchers f{&prober,
                 [](uint32_t) { return probe::LookupResult::NoAnswer(); },
                 [](uint32_t) { return probe::MacLookup::NoAnswer(); },
                 nullptr,
                 [&](uint32_t, probe::PeerNameQuerier::Done done) {
                   std::lock_guard lock(mutex);
                   waiting.push_back(std::move(done));
                   return true;
                 },
                 nullptr};
  ScanSession session(store, observer, Request("10.0.0", 1, 2), f);
  session.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(session.Deliver());  // the resolver had nothing; the hosts are still asked
  std::vector<probe::PeerNameQuerier::Done> answers;
  {
    std::lock_guard lock(mutex);
    answers = waiting;
  }
  ASSERT_EQ(answers.size(), 2u);
  for (auto& done : answers) done(0, probe::PeerNames{"LATE", ""});
  session.RunToEnd();
  EXPECT_EQ(Row(1).name, "LATE");
  EXPECT_EQ(Row(2).name, "LATE");
  EXPECT_EQ(Row(2).nameSource, NameSource::Netbios);
}

namespace {

probe::MacAddress Mac(uint8_t first, uint8_t last) { return {first, 0x1B, 0x21, 0, 0, last}; }

// The MAC lookup (the kernel's entry) and the vendors as the system gives them.
ScanFetchers PresenceFetchers(fakes::FakeProber& prober, std::map<std::string, std::string> table,
                              std::atomic<int>& nameCalls) {
  ScanFetchers f;
  f.echo = &prober;
  f.hostName = [&nameCalls](uint32_t ip) {
    ++nameCalls;
    return probe::LookupResult::Found("host-" + fakes::Dotted(ip));
  };
  f.macAddress = [table](uint32_t ip) {
    auto it = table.find(fakes::Dotted(ip));
    return it == table.end() ? probe::MacLookup::NoAnswer()
                             : probe::MacLookup::Found(*probe::ParseMac(it->second));
  };
  f.vendorOf = [](const probe::MacAddress& mac) { return "maker-" + std::to_string(mac[5]); };
  return f;
}

std::vector<SeenMac> Seen(std::initializer_list<probe::MacAddress> macs) {
  std::vector<SeenMac> seen;
  for (const probe::MacAddress& m : macs) seen.push_back({m, "maker-" + std::to_string(m[5])});
  return seen;
}

}  // namespace

// Through a prober that sees ARP: a silent target with an ARP reply is present
// and gets the lookups of an answering one; its state and the counts stay
// those of echo; two MACs are a conflict; the MAC cell is the echo's MAC.
TEST_F(ScanFixture, ArpRepliesMakeSilentTargetsPresent) {
  prober.seesArp = true;
  prober.status = {{"10.0.0.1", 0}, {"10.0.0.4", 0}};
  prober.arpBefore = {{"10.0.0.1", {Mac(0, 1)}},
                      {"10.0.0.2", {Mac(0, 2), Mac(0, 2)}},
                      {"10.0.0.3", {Mac(0, 3), Mac(2, 33)}},
                      {"10.0.0.4", {Mac(0, 44)}}};
  prober.arpAfter = {{"10.0.0.6", {Mac(0, 6)}}};  // after its verdict: too late
  const std::map<std::string, std::string> table = {{"10.0.0.1", "00-1B-21-00-00-01"},
                                                    {"10.0.0.4", "00-1B-21-00-00-04"}};
  ScanFetchers f = PresenceFetchers(prober, table, nameCalls);
  int tableReads = 0;
  f.neighbours = [&tableReads] {
    ++tableReads;
    return probe::NeighbourRead(std::vector<probe::NeighbourEntry>{});
  };
  ScanSession session(store, observer, Request("10.0.0", 1, 6), f);
  session.Start();
  session.RunToEnd();

  struct Expected {
    Presence presence;
    std::optional<probe::MacAddress> mac;
    std::vector<SeenMac> macs;
  };
  const Expected expected[] = {
      {Presence::Answered, Mac(0, 1), Seen({Mac(0, 1)})},
      {Presence::ArpOnly, Mac(0, 2), Seen({Mac(0, 2)})},
      {Presence::ArpOnly, Mac(0, 3), Seen({Mac(0, 3), Mac(2, 33)})},
      {Presence::Answered, Mac(0, 4), Seen({Mac(0, 4), Mac(0, 44)})},
      {Presence::Unreachable, std::nullopt, {}},
      {Presence::Unreachable, std::nullopt, {}},
  };
  ASSERT_EQ(store.Records()->size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const ResultRecord& r = Row(i + 1);
    EXPECT_EQ(r.presence, expected[i].presence) << r.address;
    EXPECT_EQ(r.Mac(), expected[i].mac) << r.address;
    EXPECT_EQ(r.macs, expected[i].macs) << r.address;
    EXPECT_EQ(r.name, r.Present() ? "host-" + r.address : "") << r.address;
    EXPECT_EQ(r.rttMs.has_value(), r.Answered()) << r.address;
  }
  EXPECT_EQ(CellsOf(Row(2)),
            (RecordCells{"2", "10.0.0.2", "网络断开", "host-10.0.0.2", "00-1B-21-00-00-02"}));
  EXPECT_EQ(store.SuccessCount(), 2);
  EXPECT_EQ(store.FailCount(), 4);
  EXPECT_EQ(nameCalls, 4);
  EXPECT_EQ(tableReads, 0);  // the prober's sightings are the evidence
}

// A device answering ARP from ever new MACs grows no record without end: the
// first MACs of an address are kept, as many as the helper reports, in the
// order they came.
TEST_F(ScanFixture, AnAddressKeepsABoundedNumberOfMacs) {
  prober.seesArp = true;
  for (uint8_t i = 0; i < 40; ++i) prober.arpBefore["10.0.0.1"].push_back(Mac(2, i));
  ScanFetchers f = PresenceFetchers(prober, {}, nameCalls);
  ScanSession session(store, observer, Request("10.0.0", 1, 1), f);
  session.Start();
  session.RunToEnd();
  const ResultRecord& r = Row(1);
  ASSERT_EQ(r.macs.size(), probe::kMaxMacsPerAddress);
  EXPECT_EQ(r.macs.front().mac, Mac(2, 0));
  EXPECT_EQ(r.macs.back().mac, Mac(2, probe::kMaxMacsPerAddress - 1));
}

// Without a prober that sees ARP: the kernel's entry counts when a reply
// confirmed it during this scan; one left from before proves nothing.
TEST_F(ScanFixture, NeighbourTableEvidenceWhenTheProberSeesNoArp) {
  using std::chrono::milliseconds;
  prober.firstVerdictAfter = milliseconds(30);
  auto entry = [](const char* dotted, uint16_t state, std::vector<uint8_t> lladdr,
                  milliseconds confirmedAge) {
    probe::NeighbourEntry e;
    e.address = inet_addr(dotted);
    e.state = state;
    e.linkAddress = std::move(lladdr);
    e.hasTimes = true;
    e.confirmedAge = confirmedAge;
    return e;
  };
  const std::vector<uint8_t> mac = {0x00, 0x1B, 0x21, 0, 0, 2};
  const std::vector<probe::NeighbourEntry> entries = {
      entry("10.0.0.2", NUD_REACHABLE, mac, milliseconds(5)),             // answered our ARP
      entry("10.0.0.3", NUD_STALE, mac, milliseconds(60000)),             // left before the scan
      entry("10.0.0.4", NUD_INCOMPLETE, {}, milliseconds(0)),             // nobody answered
      entry("10.0.0.5", NUD_PERMANENT, mac, milliseconds(0)),             // set by hand
      entry("10.0.0.6", NUD_DELAY, {2, 0, 0, 0, 0, 6}, milliseconds(1)),  // a random MAC
  };
  int tableReads = 0;
  ScanFetchers f = PresenceFetchers(prober, {}, nameCalls);
  f.neighbours = [&] {
    ++tableReads;
    return probe::NeighbourRead(entries);
  };
  ScanSession session(store, observer, Request("10.0.0", 1, 6), f);
  session.Start();
  session.RunToEnd();
  const Presence expected[] = {Presence::Unreachable, Presence::ArpOnly,     Presence::Unreachable,
                               Presence::Unreachable, Presence::Unreachable, Presence::ArpOnly};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(Row(i + 1).presence, expected[i]) << i;
  EXPECT_EQ(CellsOf(Row(2))[4], "00-1B-21-00-00-02");
  EXPECT_EQ(Row(2).name, "host-10.0.0.2");
  EXPECT_EQ(Row(6).macs, Seen({{2, 0, 0, 0, 0, 6}}));
  EXPECT_EQ(tableReads, 1);  // one dump for all six verdicts
  EXPECT_EQ(store.SuccessCount(), 0);

  // A table that cannot be read ends the scan with the reason.
  ResultStore other;
  RecordingObserver quiet;
  f.neighbours = [] { return probe::NeighbourRead(probe::SystemError{"recvmsg", ENOBUFS}); };
  ScanSession failing(other, quiet, Request("10.0.0", 1, 2), f);
  failing.Start();
  try {
    failing.RunToEnd();
    ADD_FAILURE() << "no error";
  } catch (const ScanError& e) {
    EXPECT_EQ(e.failure().stage, ScanStage::NeighbourTable) << e.what();
    EXPECT_EQ(e.failure().error.step, "recvmsg") << e.what();
    EXPECT_EQ(e.failure().error.err, ENOBUFS) << e.what();
  }
}

// A host's own answers complete its row even where the resolver named it:
// the resolver's name still wins, and the services, NetBIOS roles, maker and
// echo TTL make the kind. A host that never answers holds its row only until
// the querier gives up on it.
TEST_F(ScanFixture, TheHostsOwnAnswersGiveTheKindBesideTheResolversName) {
  struct Case {
    const char* address;
    const char* resolverName;
    probe::PeerNames peer;
    bool peerAnswers;
    const char* mac;
    int ttl;
    const char* name;
    DeviceKind kind;
    std::vector<std::string> services;
  };
  const std::vector<Case> cases = {
      {"10.0.0.1",
       "printer.lab",
       {"", "", {"_ipp._tcp", "_printer._tcp"}},
       true,
       "00-00-00-00-00-01",
       64,
       "printer.lab",
       DeviceKind::Printer,
       {"_ipp._tcp", "_printer._tcp"}},
      {"10.0.0.2",
       "",
       {"DESKTOP-1", "", {}, true},
       true,
       "00-00-00-00-00-02",
       128,
       "DESKTOP-1",
       DeviceKind::Computer,
       {}},
      {"10.0.0.3", "", {}, true, "00-00-00-00-00-03", 255, "", DeviceKind::Network, {}},
      {"10.0.0.4",
       "quiet.lab",
       {},
       false,
       "00-00-00-00-00-04",
       64,
       "quiet.lab",
       DeviceKind::Unknown,
       {}},
      // A locally set MAC says nothing of its maker.
      {"10.0.0.5", "", {}, true, "02-00-00-00-00-05", 64, "", DeviceKind::Unknown, {}},
  };
  std::map<std::string, probe::PeerNames> peers;
  std::map<std::string, std::string> macs;
  for (const Case& c : cases) {
    prober.status[c.address] = 0;
    prober.ttl[c.address] = c.ttl;
    if (c.peerAnswers) peers[c.address] = c.peer;
    macs[c.address] = c.mac;
  }
  ScanFetchers f = PresenceFetchers(prober, macs, nameCalls);
  f.vendorOf = [](const probe::MacAddress& mac) {
    return mac[5] == 5 ? std::string("Cisco Systems, Inc") : std::string("Some Maker");
  };
  std::map<std::string, std::string> names;
  for (const Case& c : cases) names[c.address] = c.resolverName;
  f.hostName = [names](uint32_t ip) {
    return probe::LookupResult::Found(names.at(fakes::Dotted(ip)));
  };
  // The silent host's done comes from another thread, after the others' rows.
  std::vector<std::thread> late;
  std::mutex mutex;
  f.peerNames = [&](uint32_t ip, probe::PeerNameQuerier::Done done) {
    const std::string dotted = fakes::Dotted(ip);
    if (auto it = peers.find(dotted); it != peers.end()) {
      done(ip, it->second);
    } else {
      std::lock_guard lock(mutex);
      late.emplace_back([ip, done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done(ip, {});
      });
    }
    return true;
  };
  ScanSession session(store, observer, Request("10.0.0", 1, 5), f);
  session.Start();
  session.RunToEnd();
  for (std::thread& t : late) t.join();
  ASSERT_EQ(store.Records()->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const ResultRecord& r = Row(i + 1);
    EXPECT_EQ(r.name, c.name) << c.address;
    EXPECT_EQ(r.kind.kind, c.kind) << c.address;
    EXPECT_EQ(r.services, c.services) << c.address;
  }
  EXPECT_EQ(Row(1).nameSource, NameSource::Resolver);
  EXPECT_EQ(Row(2).kind.evidence, (std::vector<std::string>{"workstation", "file-server"}));
  EXPECT_EQ(Row(3).kind.basis, KindBasis::Ttl);
}

// Through a prober that sees ARP, a host's lookups begin at its first ARP
// reply, before its echo verdict; the verdict still decides its presence,
// and no host is looked up twice.
TEST_F(ScanFixture, LookupsBeginAtTheFirstArpReply) {
  struct Case {
    const char* address;
    bool answersEcho;
    bool arpBeforeVerdict;
    bool arpAfterVerdict;
    bool askedBeforeVerdict;
    Presence presence;
  };
  const Case cases[] = {
      {"10.0.0.1", false, true, false, true, Presence::ArpOnly},       // silent, holds the address
      {"10.0.0.2", true, true, false, true, Presence::Answered},       // ARP first, then the echo
      {"10.0.0.3", true, false, false, false, Presence::Answered},     // echo without a sighting
      {"10.0.0.4", false, false, true, false, Presence::Unreachable},  // reply after the wait
      {"10.0.0.5", false, false, false, false, Presence::Unreachable},
  };
  prober.seesArp = true;
  for (const Case& c : cases) {
    if (c.answersEcho) prober.status[c.address] = 0;
    if (c.arpBeforeVerdict) prober.arpBefore[c.address] = {Mac(0, 1), Mac(2, 9)};
    if (c.arpAfterVerdict) prober.arpAfter[c.address] = {Mac(0, 4)};
  }
  std::mutex mutex;
  std::condition_variable asked;
  std::map<std::string, int> resolverCalls;
  std::map<std::string, bool> askedBeforeVerdict;
  std::set<std::string> peerAsked;
  ScanFetchers f = PresenceFetchers(prober, {}, nameCalls);
  f.hostName = [&](uint32_t ip) {
    std::lock_guard lock(mutex);
    ++resolverCalls[fakes::Dotted(ip)];
    asked.notify_all();
    return probe::LookupResult::Found("host-" + fakes::Dotted(ip));
  };
  f.peerNames = [&](uint32_t ip, probe::PeerNameQuerier::Done done) {
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(peerAsked.insert(fakes::Dotted(ip)).second) << fakes::Dotted(ip);
    }
    done(ip, {});
    return true;
  };
  // Holds each verdict until the resolver has been asked about the address,
  // or long enough to show it was not going to be.
  prober.beforeVerdict = [&](const std::string& dotted) {
    const bool sighted = prober.arpBefore.count(dotted) > 0;
    std::unique_lock lock(mutex);
    askedBeforeVerdict[dotted] =
        asked.wait_for(lock, std::chrono::milliseconds(sighted ? 5000 : 50),
                       [&] { return resolverCalls.count(dotted) > 0; });
  };
  ScanSession session(store, observer, Request("10.0.0", 1, 5), f);
  session.Start();
  session.RunToEnd();

  ASSERT_EQ(store.Records()->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const ResultRecord& r = Row(i + 1);
    EXPECT_EQ(askedBeforeVerdict[c.address], c.askedBeforeVerdict) << c.address;
    EXPECT_EQ(r.presence, c.presence) << c.address;
    EXPECT_EQ(resolverCalls[c.address], r.Present() ? 1 : 0) << c.address;
    EXPECT_EQ(peerAsked.count(c.address), r.Present() ? 1u : 0u) << c.address;
    EXPECT_EQ(r.name, r.Present() ? "host-" + r.address : "") << c.address;
    EXPECT_EQ(r.rttMs.has_value(), c.answersEcho) << c.address;
    if (c.arpBeforeVerdict) {
      EXPECT_EQ(r.macs, Seen({Mac(0, 1), Mac(2, 9)})) << c.address;
    }
  }
  EXPECT_EQ(store.SuccessCount(), 2);
}
