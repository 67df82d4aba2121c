// The neighbour dump reader on hand-made netlink datagrams, and what an entry
// proves about a host.
#include "NeighbourEntry.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace zarvent::probe;
using namespace std::chrono_literals;

namespace {

// The request number the parser is told to accept; messages with another one belong to a different
// request.
constexpr uint32_t kSeq = 4711;

// Builds datagrams the way the kernel lays them out: 4-byte aligned
// messages and attributes.
class Datagram {
 public:
  // Starts a message; attributes added until the next Begin belong to it.
  Datagram& Begin(uint16_t type, uint32_t seq = kSeq, uint16_t flags = NLM_F_MULTI) {
    // Remembers where this message starts, because Put and Length both write the length field at
    // that offset. Begin must therefore come before any header or attribute of the message.
    start_ = bytes_.size();
    nlmsghdr h{};
    h.nlmsg_type = type;
    h.nlmsg_flags = flags;
    h.nlmsg_seq = seq;
    Put(&h, sizeof h);
    return *this;
  }
  Datagram& Neighbour(uint8_t family, int ifindex, uint16_t state) {
    ndmsg nd{};
    nd.ndm_family = family;
    nd.ndm_ifindex = ifindex;
    nd.ndm_state = state;
    Put(&nd, sizeof nd);
    return *this;
  }
  // Payload of the end and error messages, whose first field is an int holding 0 or a negative
  // errno value.
  Datagram& Int(int value) {
    Put(&value, sizeof value);
    return *this;
  }
  Datagram& Attr(uint16_t type, const void* data, std::size_t size) {
    rtattr a{};
    a.rta_type = type;
    // The length counts the 4-byte attribute header and the data but not the padding: a 6-byte MAC
    // gives 10, while Put fills the space up to 12.
    a.rta_len = static_cast<uint16_t>(RTA_LENGTH(size));
    Put(&a, sizeof a);
    Put(data, size);
    return *this;
  }
  Datagram& Dst(const char* ip) {
    // inet_addr returns the address in network byte order, so its four bytes can be copied into
    // the attribute as they are.
    uint32_t a = inet_addr(ip);
    return Attr(NDA_DST, &a, 4);
  }
  Datagram& Lladdr(std::vector<uint8_t> mac) { return Attr(NDA_LLADDR, mac.data(), mac.size()); }
  Datagram& Times(uint32_t confirmed, uint32_t used, uint32_t updated) {
    // The three ages are in clock ticks, not milliseconds; the last field is the reference count.
    nda_cacheinfo ci{confirmed, used, updated, 1};
    return Attr(NDA_CACHEINFO, &ci, sizeof ci);
  }
  // Overrides the current message's length field (for broken messages).
  Datagram& Length(uint32_t length) {
    // Must be the last call for a message, since any later Put computes the length afresh and
    // overwrites this one. The bytes themselves stay, so the field and the real size can disagree.
    std::memcpy(bytes_.data() + start_, &length, sizeof length);
    return *this;
  }
  std::vector<uint8_t> Bytes() { return bytes_; }

 private:
  void Put(const void* data, std::size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    // Pads after every piece, so the next header starts on a 4-byte boundary.
    bytes_.insert(bytes_.end(), p, p + size);
    while (bytes_.size() % 4) bytes_.push_back(0);
    // The length is updated on each call and so is right whenever the chain stops. It is written
    // at the message start because nlmsg_len is the first field of nlmsghdr.
    uint32_t length = static_cast<uint32_t>(bytes_.size() - start_);
    std::memcpy(bytes_.data() + start_, &length, sizeof length);
  }
  std::vector<uint8_t> bytes_;
  std::size_t start_ = 0;
};

const std::vector<uint8_t> kMac = {0x02, 0x5a, 0, 0, 0, 0x0a};

}  // namespace

TEST(NeighbourEntryTest, ReadsIpv4EntriesAndSkipsEverythingElse) {
  auto bytes = Datagram()
                   .Begin(RTM_NEWNEIGH)
                   .Neighbour(AF_INET, 3, NUD_REACHABLE)
                   .Dst("10.0.0.2")
                   .Lladdr(kMac)
                   .Times(150, 20, 3000)
                   .Begin(RTM_NEWNEIGH)
                   .Neighbour(AF_INET, 3, NUD_INCOMPLETE)
                   .Dst("10.0.0.3")
                   .Times(10, 10, 10)
                   .Begin(RTM_NEWNEIGH)
                   .Neighbour(AF_INET6, 3, NUD_REACHABLE)
                   .Attr(NDA_DST, "0123456789abcdef", 16)
                   .Lladdr(kMac)
                   .Begin(RTM_NEWNEIGH)
                   .Neighbour(AF_INET, 3, NUD_STALE)
                   .Lladdr(kMac)  // no address
                   .Begin(RTM_NEWNEIGH, kSeq + 1)
                   .Neighbour(AF_INET, 3, NUD_STALE)  // not ours
                   .Dst("10.0.0.9")
                   .Begin(RTM_NEWNEIGH)
                   .Neighbour(AF_INET, 3, NUD_STALE)
                   .Attr(NDA_DST, "\x0a\x00\x00", 3)  // an address of the wrong size
                   .Begin(RTM_NEWNEIGH)
                   .Neighbour(AF_INET, 4, NUD_STALE)
                   .Dst("10.0.0.4")
                   .Attr(NDA_PROBES | NLA_F_NESTED, "\1\0\0\0", 4)
                   .Attr(NDA_LLADDR, std::vector<uint8_t>(33, 1).data(), 33)  // too long
                   .Begin(RTM_NEWNEIGH)
                   .Neighbour(AF_INET, 5, NUD_STALE)
                   .Dst("10.0.0.5")
                   .Bytes();
  auto part = ParseNeighbourDatagram(bytes, kSeq, 100);
  // There is no end message in this datagram, so the caller has to keep reading.
  EXPECT_FALSE(part.done);
  EXPECT_FALSE(part.malformed);
  ASSERT_EQ(part.entries.size(), 3u);
  const NeighbourEntry& e = part.entries[0];
  EXPECT_EQ(e.interfaceIndex, 3);
  EXPECT_EQ(e.address, inet_addr("10.0.0.2"));
  EXPECT_EQ(e.linkAddress, kMac);
  EXPECT_EQ(e.state, NUD_REACHABLE);
  EXPECT_TRUE(e.hasTimes);
  // At 100 ticks a second one tick is 10 ms, so 150 ticks are 1500 ms, 20 are 200 ms and 3000 are
  // 30 s.
  EXPECT_EQ(e.confirmedAge, 1500ms);
  EXPECT_EQ(e.usedAge, 200ms);
  EXPECT_EQ(e.updatedAge, 30s);
  // An unresolved neighbour is still reported, with an empty link address; whether it proves
  // anything is left to IsPresenceEvidence.
  EXPECT_TRUE(part.entries[1].linkAddress.empty());
  EXPECT_EQ(part.entries[1].state, NUD_INCOMPLETE);
  EXPECT_EQ(part.entries[2].address, inet_addr("10.0.0.5"));
  EXPECT_FALSE(part.entries[2].hasTimes);
}

TEST(NeighbourEntryTest, AgesCountUserHzTicks) {
  // 250 ticks are 1 s at USER_HZ 250 and 2.5 s at 100; the largest count
  // does not overflow.
  auto bytes = Datagram()
                   .Begin(RTM_NEWNEIGH)
                   .Neighbour(AF_INET, 1, NUD_STALE)
                   .Dst("10.0.0.2")
                   .Times(250, 0, 0xffffffff)
                   .Bytes();
  EXPECT_EQ(ParseNeighbourDatagram(bytes, kSeq, 250).entries.at(0).confirmedAge, 1s);
  EXPECT_EQ(ParseNeighbourDatagram(bytes, kSeq, 100).entries.at(0).confirmedAge, 2500ms);
  // 4294967295 ticks of 10 ms each. The product doesn't fit in 32 bits, so the conversion has to
  // be done in a wider type.
  EXPECT_EQ(ParseNeighbourDatagram(bytes, kSeq, 100).entries.at(0).updatedAge,
            std::chrono::milliseconds(42949672950));
}

TEST(NeighbourEntryTest, EndsAndErrorsOfTheDump) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool done, interrupted, malformed;
    int error;
    std::size_t entries;
  };
  // An end or error message stops the reading, so the entry behind NLMSG_DONE isn't counted.
  // Negative codes come back as positive errno values; a positive code or INT_MIN, which has no
  // positive counterpart in an int, becomes EPROTO. A bad message length makes the datagram
  // malformed, but a bad attribute or a short neighbour header costs only that entry. In the
  // attribute row the length is 42: 16 for the message header, 12 for the neighbour header, 8 for
  // the address and 6 of the 10 bytes the link address claims.
  const Case cases[] = {
      {"done after an entry",
       Datagram()
           .Begin(RTM_NEWNEIGH)
           .Neighbour(AF_INET, 1, NUD_STALE)
           .Dst("10.0.0.2")
           .Begin(NLMSG_DONE)
           .Int(0)
           .Begin(RTM_NEWNEIGH)
           .Neighbour(AF_INET, 1, NUD_STALE)
           .Dst("10.0.0.3")
           .Bytes(),
       true, false, false, 0, 1},
      {"done of another request", Datagram().Begin(NLMSG_DONE, kSeq - 1).Int(0).Bytes(), false,
       false, false, 0, 0},
      {"done with an error", Datagram().Begin(NLMSG_DONE).Int(-EINTR).Bytes(), true, false, false,
       EINTR, 0},
      {"error message", Datagram().Begin(NLMSG_ERROR).Int(-EPERM).Bytes(), true, false, false,
       EPERM, 0},
      {"error code no kernel sends", Datagram().Begin(NLMSG_ERROR).Int(INT_MIN).Bytes(), true,
       false, false, EPROTO, 0},
      {"positive error code", Datagram().Begin(NLMSG_ERROR).Int(5).Bytes(), true, false, false,
       EPROTO, 0},
      {"error message cut short", Datagram().Begin(NLMSG_ERROR).Bytes(), false, false, true, 0, 0},
      {"interrupted dump",
       Datagram()
           .Begin(RTM_NEWNEIGH, kSeq, NLM_F_MULTI | NLM_F_DUMP_INTR)
           .Neighbour(AF_INET, 1, NUD_STALE)
           .Dst("10.0.0.2")
           .Bytes(),
       false, true, false, 0, 1},
      {"message longer than the datagram",
       Datagram()
           .Begin(RTM_NEWNEIGH)
           .Neighbour(AF_INET, 1, NUD_STALE)
           .Dst("10.0.0.2")
           .Length(400)
           .Bytes(),
       false, false, true, 0, 0},
      {"message shorter than its header",
       Datagram().Begin(RTM_NEWNEIGH).Neighbour(AF_INET, 1, NUD_STALE).Length(8).Bytes(), false,
       false, true, 0, 0},
      {"attribute longer than its message",
       Datagram()
           .Begin(RTM_NEWNEIGH)
           .Neighbour(AF_INET, 1, NUD_STALE)
           .Dst("10.0.0.2")
           .Attr(NDA_LLADDR, kMac.data(), 6)
           .Length(16 + 12 + 8 + 6)
           .Bytes(),
       false, false, false, 0, 0},
      {"neighbour header cut short", Datagram().Begin(RTM_NEWNEIGH).Int(AF_INET).Bytes(), false,
       false, false, 0, 0},
      {"nothing", {}, false, false, false, 0, 0},
      {"less than a header", {1, 2, 3}, false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    auto part = ParseNeighbourDatagram(c.bytes, kSeq, 100);
    EXPECT_EQ(part.done, c.done) << c.what;
    EXPECT_EQ(part.interrupted, c.interrupted) << c.what;
    EXPECT_EQ(part.malformed, c.malformed) << c.what;
    EXPECT_EQ(part.error, c.error) << c.what;
    EXPECT_EQ(part.entries.size(), c.entries) << c.what;
  }
}

TEST(NeighbourEntryTest, EvidenceNeedsAnAddressAndAConfirmationWithinTheScan) {
  struct Case {
    const char* what;
    uint16_t state;
    std::vector<uint8_t> lladdr;
    std::chrono::milliseconds confirmed;
    bool hasTimes;
    uint8_t flags;
    bool evidence;
  };
  // Length of the scan, and so the greatest age a confirmation may have, apart from the rounding
  // allowance.
  const auto scan = 2000ms;
  // An entry counts when its state is reachable, stale, delay or probe, its link address isn't
  // empty or all zeros, it has times, it isn't a proxy entry, and it was confirmed within the
  // scan. The state alone isn't enough: a reachable entry confirmed 2500 ms ago is refused, a
  // stale one confirmed 1999 ms ago is accepted. The rows at 2010 and 2020 ms bound the allowance
  // for rounding: one 10 ms tick over passes, two don't.
  const Case cases[] = {
      {"reachable, confirmed during the scan", NUD_REACHABLE, kMac, 300ms, true, 0, true},
      {"stale now, confirmed during the scan", NUD_STALE, kMac, 1999ms, true, 0, true},
      {"delay, confirmed during the scan", NUD_DELAY, kMac, 10ms, true, 0, true},
      {"probe, confirmed during the scan", NUD_PROBE, kMac, 10ms, true, 0, true},
      {"stale from before the scan", NUD_STALE, kMac, 60s, true, 0, false},
      {"confirmed exactly when the scan began", NUD_STALE, kMac, 2000ms, true, 0, true},
      {"read a tick older than the scan (the kernel's rounding)", NUD_REACHABLE, kMac, 2010ms, true,
       0, true},
      {"confirmed just before the scan", NUD_STALE, kMac, 2020ms, true, 0, false},
      {"reachable, but confirmed before the scan", NUD_REACHABLE, kMac, 2500ms, true, 0, false},
      {"incomplete", NUD_INCOMPLETE, {}, 10ms, true, 0, false},
      {"failed", NUD_FAILED, {}, 10ms, true, 0, false},
      {"failed, holding an address anyway", NUD_FAILED, kMac, 10ms, true, 0, false},
      {"set by hand", NUD_PERMANENT, kMac, 10ms, true, 0, false},
      {"no ARP on the link", NUD_NOARP, kMac, 10ms, true, 0, false},
      {"none", NUD_NONE, kMac, 10ms, true, 0, false},
      {"no times", NUD_REACHABLE, kMac, 0ms, false, 0, false},
      {"address of zeros", NUD_REACHABLE, {0, 0, 0, 0, 0, 0}, 10ms, true, 0, false},
      {"no address", NUD_REACHABLE, {}, 10ms, true, 0, false},
      {"proxy entry", NUD_REACHABLE, kMac, 10ms, true, NTF_PROXY, false},
  };
  for (const Case& c : cases) {
    // Interface and IP address keep their initial values, as the rows vary only the fields that
    // decide the verdict.
    NeighbourEntry e;
    e.state = c.state;
    e.linkAddress = c.lladdr;
    e.confirmedAge = c.confirmed;
    e.hasTimes = c.hasTimes;
    e.flags = c.flags;
    EXPECT_EQ(IsPresenceEvidence(e, scan), c.evidence) << c.what;
  }
}
