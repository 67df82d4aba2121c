// The bounds of a sweep request, which the helper checks before it sends
// anything, and the pace it keeps whatever the client asks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "IcmpHelperProtocol.h"

using namespace zarvent::helper;
using zarvent::probe::EchoSettings;

namespace {

// Copies the header's memory byte for byte, so a table row can set fields on a struct and still go
// through ParseSweepRequest, which takes raw bytes. The result is exactly
// sizeof(SweepRequestHeader) long, the one length the parser accepts.
std::vector<std::uint8_t> Bytes(const SweepRequestHeader& h) {
  std::vector<std::uint8_t> bytes(sizeof h);
  std::memcpy(bytes.data(), &h, sizeof h);
  return bytes;
}

// The accepted baseline that the rows alter. It leaves the pace and ARP fields at zero, and rows
// rely on that: "pace 5/0" sets only the count, "arp 1, rate 0" only the mode. Giving these fields
// other values here would change what those rows test.
SweepRequestHeader Valid() { return MakeSweepRequest(254, EchoSettings{56, 1000, 64, 0, 1}); }

struct FaultRow {
  const char* name;
  // Edits the header in place. std::function lets lambdas, each of its own type, share one table.
  std::function<void(SweepRequestHeader&)> change;
  std::optional<RequestFault> fault;  // none: accepted
};

TEST(HelperProtocolTest, EveryFieldIsBounded) {
  using F = RequestFault;
  // Limits are tested from both sides where it matters: the last accepted value and the first
  // refused one. Each refused row breaks a single rule, so the expected fault does not depend on
  // the order in which the parser checks. The ARP rate is tied to the mode: it must be zero
  // without ARP, and from 1 to the maximum with it.
  const std::vector<FaultRow> rows = {
      {"as made", [](auto&) {}, std::nullopt},
      {"magic", [](auto& h) { h.magic = 0; }, F::kMagic},
      {"count 0", [](auto& h) { h.count = 0; }, F::kCount},
      {"count 1", [](auto& h) { h.count = 1; }, std::nullopt},
      {"count max", [](auto& h) { h.count = kMaxSweepAddresses; }, std::nullopt},
      {"count max+1", [](auto& h) { h.count = kMaxSweepAddresses + 1; }, F::kCount},
      {"size -1", [](auto& h) { h.size = -1; }, F::kPayload},
      {"size 0", [](auto& h) { h.size = 0; }, std::nullopt},
      {"size max", [](auto& h) { h.size = kMaxPayload; }, std::nullopt},
      {"size max+1", [](auto& h) { h.size = kMaxPayload + 1; }, F::kPayload},
      {"timeout -1", [](auto& h) { h.timeoutMs = -1; }, F::kTimeout},
      {"timeout max+1", [](auto& h) { h.timeoutMs = kMaxTimeoutMs + 1; }, F::kTimeout},
      {"ttl 0", [](auto& h) { h.ttl = 0; }, F::kTtl},
      {"ttl 255", [](auto& h) { h.ttl = 255; }, std::nullopt},
      {"ttl 256", [](auto& h) { h.ttl = 256; }, F::kTtl},
      {"flags 2", [](auto& h) { h.flags = 2; }, std::nullopt},
      {"flags 1", [](auto& h) { h.flags = 1; }, F::kFlags},
      {"flags 0x40", [](auto& h) { h.flags = 0x40; }, F::kFlags},
      {"retries -1", [](auto& h) { h.retries = -1; }, F::kRetries},
      {"retries max+1", [](auto& h) { h.retries = kMaxRetries + 1; }, F::kRetries},
      {"in flight -1", [](auto& h) { h.maxInFlight = -1; }, F::kInFlight},
      {"pace 5/0", [](auto& h) { h.firstRequestsPerWindow = 5; }, F::kPace},
      {"pace 0/5", [](auto& h) { h.windowMs = 5; }, F::kPace},
      {"pace -1/100",
       [](auto& h) {
         // Both pace fields are set here, so the refusal comes from the negative count and not
         // from a half-filled pair as in "pace 5/0".
         h.firstRequestsPerWindow = -1;
         h.windowMs = 100;
       },
       F::kPace},
      {"pace 10/100", [](auto& h) { h.firstRequestsPerWindow = 10, h.windowMs = 100; },
       std::nullopt},
      {"arp 1", [](auto& h) { h.arp = 1, h.arpRate = 4000; }, std::nullopt},
      {"arp 2", [](auto& h) { h.arp = 2, h.arpRate = 4000; }, std::nullopt},
      {"arp 3", [](auto& h) { h.arp = 3, h.arpRate = 4000; }, F::kArp},
      {"arp -1", [](auto& h) { h.arp = -1; }, F::kArp},
      {"arp 1, rate 0", [](auto& h) { h.arp = 1; }, F::kArpRate},
      {"arp 2, rate 1", [](auto& h) { h.arp = 2, h.arpRate = 1; }, std::nullopt},
      {"arp 2, rate max", [](auto& h) { h.arp = 2, h.arpRate = kMaxArpRequestsPerSecond; },
       std::nullopt},
      {"arp 2, rate max+1", [](auto& h) { h.arp = 2, h.arpRate = kMaxArpRequestsPerSecond + 1; },
       F::kArpRate},
      {"arp 2, rate -1", [](auto& h) { h.arp = 2, h.arpRate = -1; }, F::kArpRate},
      {"no arp, a rate", [](auto& h) { h.arpRate = 1; }, F::kArpRate},
  };
  for (const FaultRow& row : rows) {
    // A new header for each row, otherwise the faults of earlier rows would pile up.
    SweepRequestHeader h = Valid();
    row.change(h);
    auto parsed = ParseSweepRequest(Bytes(h));
    if (row.fault) {
      // Has to be an ASSERT: std::get on the next line would throw if the request had been
      // accepted.
      ASSERT_TRUE(std::holds_alternative<RequestFault>(parsed)) << row.name;
      EXPECT_EQ(std::get<RequestFault>(parsed), *row.fault) << row.name;
    } else {
      EXPECT_TRUE(std::holds_alternative<SweepRequest>(parsed)) << row.name;
    }
  }
  // The contents stay valid and only the length is wrong: first one byte too many, then, after
  // dropping two, one too few.
  std::vector<std::uint8_t> bytes = Bytes(Valid());
  bytes.push_back(0);
  EXPECT_EQ(std::get<RequestFault>(ParseSweepRequest(bytes)), RequestFault::kSize);
  bytes.resize(sizeof(SweepRequestHeader) - 1);
  EXPECT_EQ(std::get<RequestFault>(ParseSweepRequest(bytes)), RequestFault::kSize);
}

// A faster pace than the helper's own is slowed to it; a slower one is kept,
// in bursts no larger than the helper's.
TEST(HelperProtocolTest, NeverFasterThanTheHelpersPace) {
  struct Row {
    int asked, windowMs;
    int got, gotWindowMs;
  };
  const int n = kHelperFirstRequestsPerWindow, w = kHelperWindowMs;
  // A pace is a count per window, so n*2 per w*4 is the same rate as n per w*2. The last row has
  // fixed numbers: 65536 requests in 600000 ms, cut to bursts of n, need a window of 600000 * n /
  // 65536, which is 9375 when n is 1024. That row, and the one with 512, must be worked out again
  // if the helper's constants change.
  const Row rows[] = {
      {0, 0, n, w},              // no limit asked
      {n, w, n, w},              // exactly ours
      {n, w - 1, n, w},          // a little faster
      {n * 4, w, n, w},          // larger bursts, faster
      {512, 3500, 512, 3500},    // a scan's pace for the neighbour tables: kept
      {n * 2, w * 4, n, w * 2},  // slower in larger bursts: same pace, our burst
      {65536, 600000, n, 9375},  // the slowest there is
  };
  for (const Row& row : rows) {
    EchoSettings asked;
    asked.maxFirstRequestsPerWindow = row.asked;
    asked.firstRequestWindowMs = row.windowMs;
    EchoSettings got = WithHelperPace(asked);
    EXPECT_EQ(got.maxFirstRequestsPerWindow, row.got) << row.asked << "/" << row.windowMs;
    EXPECT_EQ(got.firstRequestWindowMs, row.gotWindowMs) << row.asked << "/" << row.windowMs;
    // Never more than ours per window of ours, for any window length.
    EXPECT_LE(static_cast<long long>(got.maxFirstRequestsPerWindow) * w,
              static_cast<long long>(n) * got.firstRequestWindowMs);
  }
}

TEST(HelperProtocolTest, AddressChunksAddUpToTheCountExactly) {
  std::vector<std::uint32_t> addresses;
  // An address takes four bytes: eight bytes are two addresses, while seven cannot be split into
  // whole ones.
  std::vector<std::uint8_t> two(8, 1), ragged(7, 1), none;
  // One address more than a chunk may hold. It is passed with the largest count allowed, so that a
  // small announced total is not the reason for the refusal.
  std::vector<std::uint8_t> tooLarge((kAddressesPerChunk + 1) * 4, 1);
  EXPECT_FALSE(TakeAddressChunk(none, 3, addresses));
  EXPECT_FALSE(TakeAddressChunk(ragged, 3, addresses));
  EXPECT_FALSE(TakeAddressChunk(tooLarge, kMaxSweepAddresses, addresses));
  EXPECT_TRUE(TakeAddressChunk(two, 3, addresses));
  EXPECT_FALSE(TakeAddressChunk(two, 3, addresses));  // one more than announced
  // A refused chunk leaves the list untouched: not even the one address that would still have
  // fitted is added.
  EXPECT_EQ(addresses.size(), 2u);
  // Only the first four bytes, one address, which brings the list to exactly the three announced.
  EXPECT_TRUE(TakeAddressChunk({two.data(), 4}, 3, addresses));
  EXPECT_EQ(addresses.size(), 3u);
}

TEST(HelperProtocolTest, OnlyTheClientsChoiceOfArpIsTaken) {
  struct Row {
    ArpMode arp;
    int rate, gotRate;
  };
  // MakeSweepRequest puts the rate right before it is sent: dropped without ARP, replaced by the
  // default when zero, cut to the maximum when too high. Sent as they are, these values would be
  // refused with kArpRate, as the table of faults shows.
  const Row rows[] = {{ArpMode::kNone, 500, 0},
                      {ArpMode::kArpFirst, 0, zarvent::probe::kDefaultArpRequestsPerSecond},
                      {ArpMode::kArpFirst, 500, 500},
                      {ArpMode::kArpOnly, 1000000, kMaxArpRequestsPerSecond}};
  for (const Row& row : rows) {
    auto parsed = ParseSweepRequest(Bytes(MakeSweepRequest(3, EchoSettings{}, row.arp, row.rate)));
    ASSERT_TRUE(std::holds_alternative<SweepRequest>(parsed)) << row.rate;
    EXPECT_EQ(std::get<SweepRequest>(parsed).arp, row.arp);
    EXPECT_EQ(std::get<SweepRequest>(parsed).arpRate, row.gotRate);
  }
}

// An ARP-only request brings sightings and no results; echo-only ones no
// sightings.
TEST(HelperProtocolTest, RepliesMatchTheModeAsked) {
  // Builds a reply with all other fields zero. The leading 2 makes the MAC a locally administered
  // address of a single station, neither zero nor a group address, so a refusal below has another
  // cause.
  auto reply = [](HelperReplyType type, std::uint32_t index, std::uint8_t last) {
    HelperReply r{};
    r.magic = kIcmpHelperMagic;
    r.type = type;
    r.index = index;
    const std::uint8_t mac[6] = {2, 0, 0, 0, 0, last};
    std::memcpy(r.mac, mac, sizeof mac);
    return r;
  };
  using T = SweepReplies::Taken;
  SweepReplies arpOnly(2, ArpMode::kArpOnly);
  // left() counts the results still due, not sightings, so an ARP-only sweep starts with none.
  EXPECT_EQ(arpOnly.left(), 0u);
  EXPECT_EQ(arpOnly.Take(reply(kReplyResult, 0, 1)), T::kRefused);
  // With two addresses the valid indexes are 0 and 1, so this is the last one and index 2 below is
  // out of range.
  EXPECT_EQ(arpOnly.Take(reply(kReplyArp, 1, 1)), T::kSighting);
  EXPECT_EQ(arpOnly.Take(reply(kReplyArp, 1, 1)), T::kRefused);  // the same MAC again
  EXPECT_EQ(arpOnly.Take(reply(kReplyArp, 2, 1)), T::kRefused);  // not asked about
  SweepReplies echoOnly(2, ArpMode::kNone);
  EXPECT_EQ(echoOnly.Take(reply(kReplyArp, 0, 1)), T::kRefused);
  EXPECT_EQ(echoOnly.Take(reply(kReplyResult, 0, 1)), T::kResult);
  // One of two results has arrived. The refused sighting before it did not count.
  EXPECT_EQ(echoOnly.left(), 1u);
}

// What the client makes of the settings a user may give is always accepted.
TEST(HelperProtocolTest, TheClientsRequestsAreAlwaysWithinBounds) {
  // Several of these values are refused when written straight into a header, such as a ttl of 0 or
  // 256, a negative size, or flags with bit 1 set. They pass here only because MakeSweepRequest
  // brings them into range first.
  const EchoSettings settings[] = {
      {0, 0, 0, 0, 0},
      {65535, 600000, 256, 0xff, 10},
      {-5, -5, -5, -5, -5, -5, -5, -5},
      {56, 1000, 64, 2, 1, 100000, 100000, 1},
  };
  for (const EchoSettings& s : settings) {
    auto parsed = ParseSweepRequest(Bytes(MakeSweepRequest(1, s)));
    EXPECT_TRUE(std::holds_alternative<SweepRequest>(parsed)) << s.size << " " << s.ttl;
  }
}

}  // namespace
