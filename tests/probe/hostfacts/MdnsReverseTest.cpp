/*
 * Checks the mDNS reverse lookup of an IPv4 address: the in-addr.arpa name, the PTR query that
 * asks for it, and the parsing of the reply. The query is read back with the resolver library, so
 * its form is not judged by the code that built it. Replies are put together in memory, most of
 * them off in a single respect, and no packet is sent. A name comes out only if the id, the flags,
 * any repeated question and the record's owner all fit the request.
 */
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <gtest/gtest.h>

#include "MdnsReverse.h"
#include "PeerReplies.h"

using namespace zarvent::probe;
using zarvent::fakes::Bytes;
using zarvent::fakes::DnsMessage;
using zarvent::fakes::DnsRecord;
using zarvent::fakes::EncodeLabels;
using zarvent::fakes::EncodeName;
using zarvent::fakes::PtrReply;

namespace {

// The two bytes differ, so an id written in the wrong byte order would show.
constexpr uint16_t kId = 0xbeef;
constexpr uint16_t kResponse = zarvent::fakes::kMdnsResponseFlags;
// inet_addr gives network byte order: the bytes lie in memory as 192, 168, 1, 20, and the name
// below lists them from the last to the first.
const uint32_t kIp = inet_addr("192.168.1.20");
constexpr char kOwner[] = "20.1.168.192.in-addr.arpa";

// Class 1 is IN. An empty target also serves for entries of the question section, which carry no
// data.
DnsRecord Ptr(std::string_view owner, Bytes target, uint16_t rrClass = 1) {
  return DnsRecord{EncodeName(owner), ns_t_ptr, rrClass, std::move(target)};
}

}  // namespace

TEST(MdnsReverseTest, ReverseNameListsTheBytesBackwards) {
  EXPECT_EQ(ReverseName(kIp), kOwner);
  EXPECT_EQ(ReverseName(inet_addr("10.0.0.255")), "255.0.0.10.in-addr.arpa");
}

TEST(MdnsReverseTest, QueryIsOnePtrQuestionWithoutRecursion) {
  auto query = BuildReversePtrQuery(kIp, kId);
  ASSERT_TRUE(query);
  ns_msg msg;
  // The parser keeps pointers into the buffer and copies nothing, so query has to outlive msg.
  ASSERT_EQ(ns_initparse(query->data(), static_cast<int>(query->size()), &msg), 0);
  EXPECT_EQ(ns_msg_id(msg), kId);
  // A clear QR bit marks a query, and a clear RD bit asks for no recursion.
  EXPECT_EQ(ns_msg_getflag(msg, ns_f_qr), 0);
  EXPECT_EQ(ns_msg_getflag(msg, ns_f_opcode), ns_o_query);
  EXPECT_EQ(ns_msg_getflag(msg, ns_f_rd), 0);
  EXPECT_EQ(ns_msg_count(msg, ns_s_qd), 1);
  // Counts can't be negative, so a sum of 0 means that each of the three sections is empty.
  EXPECT_EQ(ns_msg_count(msg, ns_s_an) + ns_msg_count(msg, ns_s_ns) + ns_msg_count(msg, ns_s_ar),
            0);
  ns_rr question;
  ASSERT_EQ(ns_parserr(&msg, ns_s_qd, 0, &question), 0);
  EXPECT_STREQ(ns_rr_name(question), kOwner);
  EXPECT_EQ(ns_rr_type(question), ns_t_ptr);
  EXPECT_EQ(ns_rr_class(question), ns_c_in);
  // Our own query coming back is no answer.
  EXPECT_FALSE(ParseReversePtrReply(*query, kId, kIp));
}

TEST(MdnsReverseTest, RepliesGiveThePtrTargetForExactlyThatAddress) {
  const Bytes host = EncodeName("printer.local");
  Bytes compressed = DnsMessage(kId, kResponse, {}, {Ptr(kOwner, {})});
  // Target "printer" + pointer to the owner's "in-addr.arpa" at offset 12 + 3 + 2 + 4 + 4.
  const Bytes target = {7, 'p', 'r', 'i', 'n', 't', 'e', 'r', 0xc0, 12 + 3 + 2 + 4 + 4};
  // The record stands last and has no data yet, so the final byte of the message is the low half
  // of its length field. It becomes 10, the size of target, and those ten bytes follow. The
  // pointer leads to offset 25, where the owner's "in-addr" begins.
  compressed[compressed.size() - 1] = static_cast<uint8_t>(target.size());
  compressed.insert(compressed.end(), target.begin(), target.end());
  const std::string longLabel(63, 'a');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 makes 253, the longest name in dotted form. The case with one
  // more b has a last label of 62, still allowed, so only the total length can refuse it.
  const std::string name253 =
      longLabel + "." + longLabel + "." + longLabel + "." + std::string(61, 'b');
  Bytes trailing = PtrReply(kId, kIp, "printer.local");
  trailing.push_back(0);

  // No name stands both for a reply refused as a whole and for one without a usable record.
  struct Case {
    const char* what;
    Bytes reply;
    std::optional<std::string> name;
  };
  // A reply may leave out the question or repeat the one asked; a foreign question spoils it even
  // if the answer fits, while a foreign or bad record is merely passed over. Class 0x8001 is IN
  // with the top bit set. Flags 0x0400 lack the response bit, and 0x8403 carries error code 3. In
  // "target runs into the next record" the data lacks its end, and reading on into the following
  // owner would give a believable "printer.local".
  const std::vector<Case> cases = {
      {"plain, cache-flush class", PtrReply(kId, kIp, "printer.local"), "printer.local"},
      {"class IN", DnsMessage(kId, kResponse, {}, {Ptr(kOwner, host)}), "printer.local"},
      {"owner in upper case",
       DnsMessage(kId, kResponse, {}, {Ptr("20.1.168.192.IN-ADDR.ARPA", host)}), "printer.local"},
      {"question repeated as legacy unicast answers do",
       DnsMessage(kId, kResponse, {Ptr(kOwner, {})}, {Ptr(kOwner, host)}), "printer.local"},
      {"question repeated with the unicast-response bit",
       DnsMessage(kId, kResponse, {Ptr(kOwner, {}, 0x8001)}, {Ptr(kOwner, host)}), "printer.local"},
      {"question for another address",
       DnsMessage(kId, kResponse, {Ptr("21.1.168.192.in-addr.arpa", {})}, {Ptr(kOwner, host)}),
       std::nullopt},
      {"question of another type",
       DnsMessage(kId, kResponse, {DnsRecord{EncodeName(kOwner), ns_t_a, 1, {}}},
                  {Ptr(kOwner, host)}),
       std::nullopt},
      {"question for the service list",
       DnsMessage(kId, kResponse, {Ptr("_services._dns-sd._udp.local", {})}, {Ptr(kOwner, host)}),
       std::nullopt},
      {"the question asked and another",
       DnsMessage(kId, kResponse, {Ptr(kOwner, {}), Ptr("other.local", {})}, {Ptr(kOwner, host)}),
       std::nullopt},
      {"other records first",
       DnsMessage(kId, kResponse, {},
                  {DnsRecord{EncodeName("printer.local"), ns_t_a, 1, {192, 168, 1, 20}},
                   Ptr(kOwner, host)}),
       "printer.local"},
      {"compressed target", compressed, "printer.in-addr.arpa"},
      {"UTF-8 name", PtrReply(kId, kIp, "M\xc3\xbcller-PC.local"), "M\xc3\xbcller-PC.local"},
      {"blank in a label", PtrReply(kId, kIp, "Living Room.local"), "Living Room.local"},
      {"special characters", PtrReply(kId, kIp, "a(b)@c$;\\\".local"), "a(b)@c$;\\\".local"},
      {"253 bytes", PtrReply(kId, kIp, name253), name253},
      {"bad target skipped for the next",
       DnsMessage(kId, kResponse, {},
                  {Ptr(kOwner, EncodeName("bad\x01.local")), Ptr(kOwner, host)}),
       "printer.local"},
      {"other address", PtrReply(kId, inet_addr("192.168.1.21"), "printer.local"), std::nullopt},
      {"other transaction", PtrReply(kId + 1, kIp, "printer.local"), std::nullopt},
      {"not a response", DnsMessage(kId, 0x0400, {}, {Ptr(kOwner, host)}), std::nullopt},
      {"error response", DnsMessage(kId, 0x8403, {}, {Ptr(kOwner, host)}), std::nullopt},
      {"class CH", DnsMessage(kId, kResponse, {}, {Ptr(kOwner, host, 3)}), std::nullopt},
      {"CNAME, not PTR",
       DnsMessage(kId, kResponse, {}, {DnsRecord{EncodeName(kOwner), ns_t_cname, 1, host}}),
       std::nullopt},
      {"only in the additional section", DnsMessage(kId, kResponse, {}, {}, {Ptr(kOwner, host)}),
       std::nullopt},
      {"control character", PtrReply(kId, kIp, "evil\x1b[2J.local"), std::nullopt},
      {"DEL", PtrReply(kId, kIp, "evil\x7f.local"), std::nullopt},
      {"broken UTF-8", PtrReply(kId, kIp, "M\xc3ller.local"), std::nullopt},
      {"overlong UTF-8 slash", PtrReply(kId, kIp, "a\xc0\xaf.local"), std::nullopt},
      {"right-to-left override", PtrReply(kId, kIp, "abc\xe2\x80\xaexe.local"), std::nullopt},
      {"zero-width space", PtrReply(kId, kIp, "ad\xe2\x80\x8bmin.local"), std::nullopt},
      {"Hangul filler: a blank label", PtrReply(kId, kIp, "\xe3\x85\xa4.local"), std::nullopt},
      {"dot inside a label",
       DnsMessage(kId, kResponse, {}, {Ptr(kOwner, EncodeLabels({"a.b", "local"}))}), std::nullopt},
      {"254 bytes", PtrReply(kId, kIp, name253 + "b"), std::nullopt},
      {"root as target", DnsMessage(kId, kResponse, {}, {Ptr(kOwner, {0})}), std::nullopt},
      {"target runs past the end",
       DnsMessage(kId, kResponse, {}, {Ptr(kOwner, {7, 'p', 'r', 'i', 'n', 't', 'e', 'r'})}),
       std::nullopt},
      {"target runs into the next record",
       DnsMessage(kId, kResponse, {},
                  {Ptr(kOwner, {7, 'p', 'r', 'i', 'n', 't', 'e', 'r'}),
                   DnsRecord{EncodeName("local"), ns_t_a, 1, {192, 168, 1, 20}}}),
       std::nullopt},
      {"bytes after the message", trailing, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseReversePtrReply(c.reply, kId, kIp), c.name) << c.what;
  }
}

TEST(MdnsReverseTest, EveryCutShortReplyGivesNothing) {
  const Bytes reply = PtrReply(kId, kIp, "printer.local");
  // The whole reply must parse first, or the cuts below would prove nothing.
  ASSERT_TRUE(ParseReversePtrReply(reply, kId, kIp));
  // Starts at 0 and stops one byte short of the full length, so cuts fall within the header, the
  // owner and the target alike.
  for (std::size_t n = 0; n < reply.size(); ++n) {
    // A copy of its own, so the missing bytes don't lie just behind the end where an overrun would
    // find them.
    Bytes cut(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ParseReversePtrReply(cut, kId, kIp)) << n << " bytes";
  }
}
