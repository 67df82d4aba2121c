#include "ScanSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "FakeProber.h"
#include "ScanTexts.h"

using namespace zarvent;
using namespace zarvent::scan;

namespace {

// Writes down what a window would show after each address.
struct RecordingObserver : ScanObserver {
  int started = -1;
  std::vector<std::string> captions, label4, label5, addresses;
  int finished = 0;
  std::size_t rowsWhenFinished = 0;
  void ScanStarted(int count) override { started = count; }
  void AddressScanned(const ResultStore& s, const Tlistdata& r) override {
    addresses.push_back(r.IP);
    captions.push_back(ProgressCaption("M", r.IP));
    label4.push_back(FailCountText(s.FailCount));
    label5.push_back(ScannedCountText(s.ScannedCount, s.SuccessCount));
    EXPECT_EQ(s.ResultList->size(), static_cast<std::size_t>(s.ScannedCount));
    EXPECT_EQ(s.StringGrid1.size(), static_cast<std::size_t>(s.ScannedCount) + 1);
  }
  void ScanFinished(const ResultStore& s) override {
    ++finished;
    rowsWhenFinished = s.ResultList->size();
  }
};

struct ScanFixture : testing::Test {
  fakes::FakeProber prober;
  ResultStore store;
  RecordingObserver observer;
  std::atomic<int> nameCalls{0};

  ScanFetchers Fetchers() {
    return {&prober,
            [this](const std::string& a) {
              ++nameCalls;
              return "host-" + a;
            },
            [](const std::string&) { return std::string("00-11-22-33-44-55"); }};
  }
  void Run(const std::string& prefix, int start, int end) {
    ScanSession session(store, observer, ScanRequest{prefix, start, end}, Fetchers());
    session.Start();
    session.RunToEnd();
  }
};

}  // namespace

TEST_F(ScanFixture, DeliversInHostOrderWhateverOrderProbesFinish) {
  prober.status = {{"10.1.2.3", 0}, {"10.1.2.5", 0}, {"10.1.2.4", 11003}};
  Run("10.1.2", 1, 6);
  EXPECT_EQ(observer.started, 6);
  EXPECT_EQ(observer.addresses, (std::vector<std::string>{"10.1.2.1", "10.1.2.2", "10.1.2.3",
                                                          "10.1.2.4", "10.1.2.5", "10.1.2.6"}));
  EXPECT_EQ(observer.captions[2], "M  正在Ping to 10.1.2.3");
  EXPECT_EQ(observer.label4.back(), "  检测结果：4个IP不能Ping通");
  EXPECT_EQ(observer.label5[2], " 共3行,其中1个IP能Ping通");
  EXPECT_EQ(observer.finished, 1);
  EXPECT_EQ(store.ConnectedEntries,
            ",10.1.2.3|host-10.1.2.3|00-11-22-33-44-55,10.1.2.5|host-10.1.2.5|00-11-22-33-44-55");
  EXPECT_EQ(store.DisconnectedEntries,
            ",10.1.2.1|无|无,10.1.2.2|无|无,10.1.2.4|无|无,10.1.2.6|无|无");
  EXPECT_EQ(nameCalls, 2);  // no lookup for an address that did not answer
  EXPECT_EQ(prober.seenSettings.size, 56);
  EXPECT_EQ(prober.seenSettings.timeoutMs, 1);
  EXPECT_EQ(prober.seenSettings.ttl, 64);
}

TEST_F(ScanFixture, WholeRangeAndSingleAddress) {
  Run("10.0.0", 0, 255);
  ASSERT_EQ(store.ResultList->size(), 256u);
  EXPECT_EQ(store.ResultList->front().Index, "1");
  EXPECT_EQ(store.ResultList->front().IP, "10.0.0.0");
  EXPECT_EQ(store.ResultList->back().Index, "256");
  EXPECT_EQ(store.ResultList->back().IP, "10.0.0.255");
  EXPECT_EQ(store.StringGrid1.size(), 257u);
  EXPECT_EQ(observer.label5.back(), " 共256行,其中0个IP能Ping通");
  EXPECT_EQ(store.ConnectedEntries, "");

  store.Button4Click();  // the query command always resets first
  RecordingObserver second;
  ScanSession one(store, second, ScanRequest{"10.0.0", 5, 5}, Fetchers());
  one.Start();
  one.RunToEnd();
  EXPECT_EQ(store.ResultList->size(), 1u);
  EXPECT_EQ(second.finished, 1);
}

TEST_F(ScanFixture, PrefixIsUsedAsTypedAndUnresolvableAddressesFail) {
  // 0xC0.168.1 resolves by the classic rules; +10.0.0 cannot be resolved.
  prober.status = {{"192.168.1.1", 0}};
  Run("0xC0.168.1", 1, 1);
  EXPECT_EQ(store.StringGrid1[1][1], "0xC0.168.1.1");
  EXPECT_EQ(store.StringGrid1[1][2], "连接成功");
  EXPECT_EQ(store.ConnectedEntries, ",0xC0.168.1.1|host-0xC0.168.1.1|00-11-22-33-44-55");

  store.Button4Click();
  Run("+10.0.0", 1, 2);
  EXPECT_EQ(prober.seenTargets,
            (std::vector<uint32_t>{probe::kUnresolvable, probe::kUnresolvable}));
  EXPECT_EQ(store.FailCount, 2);
  EXPECT_EQ(store.StringGrid1[1][1], "+10.0.0.1");
}

TEST_F(ScanFixture, SlowNameLookupHoldsBackLaterAddressesButNotTheirLookups) {
  prober.status = {{"10.0.0.1", 0}, {"10.0.0.2", 0}, {"10.0.0.3", 0}};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  ScanFetchers f{&prober,
                 [&](const std::string& a) {
                   ++started;
                   if (a == "10.0.0.1") released.wait();
                   return a;
                 },
                 [](const std::string&) { return std::string("无"); }};
  ScanSession session(store, observer, ScanRequest{"10.0.0", 1, 3}, f);
  session.Start();
  // The other two lookups run while the first is stuck; nothing is delivered out of order.
  while (started < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(session.Deliver());
  EXPECT_TRUE(observer.addresses.empty());
  release.set_value();
  session.RunToEnd();
  EXPECT_EQ(observer.addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
}

TEST_F(ScanFixture, LookupsInFlightStayBounded) {
  for (int n = 0; n < 40; ++n) prober.status["10.0.0." + std::to_string(n)] = 0;
  std::atomic<int> inFlight{0}, peak{0};
  ScanFetchers f{&prober,
                 [&](const std::string& a) {
                   int now = ++inFlight;
                   int seen = peak.load();
                   while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                   }
                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   --inFlight;
                   return a;
                 },
                 [](const std::string&) { return std::string("无"); }};
  ScanRequest request{"10.0.0", 0, 39};
  request.maxLookups = 4;
  ScanSession session(store, observer, request, f);
  session.Start();
  session.RunToEnd();
  EXPECT_EQ(store.SuccessCount, 40);
  EXPECT_LE(peak.load(), 4);
  EXPECT_GE(peak.load(), 2);  // they do overlap
}

TEST_F(ScanFixture, CancelEndsAtOnceWhileALookupHangs) {
  prober.status = {{"10.0.0.1", 0}};
  auto hang = std::make_shared<std::promise<void>>();
  std::shared_future<void> never = hang->get_future().share();
  std::atomic<bool> entered{false};
  ScanFetchers f{&prober,
                 [never, &entered](const std::string&) {
                   entered = true;
                   never.wait();
                   return std::string("x");
                 },
                 [](const std::string&) { return std::string("无"); }};
  {
    ScanSession session(store, observer, ScanRequest{"10.0.0", 1, 2}, f);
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
