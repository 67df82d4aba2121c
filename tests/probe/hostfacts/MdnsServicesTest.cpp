/*
 * Checks the mDNS question for the service types a host offers, and the parsing of the answer into
 * short names such as _ipp._tcp. The query is read back with the resolver library, and the replies
 * are assembled in memory. Two outcomes are kept apart throughout: no value for a reply that is
 * refused, and an empty list for a sound reply that names no usable type.
 */
#include <arpa/nameser.h>
#include <gtest/gtest.h>

#include "MdnsServices.h"
#include "PeerReplies.h"

using namespace zarvent::probe;
using zarvent::fakes::Bytes;
using zarvent::fakes::DnsMessage;
using zarvent::fakes::DnsRecord;
using zarvent::fakes::EncodeLabels;
using zarvent::fakes::EncodeName;
using zarvent::fakes::ServiceListReply;

namespace {

constexpr uint16_t kId = 0x1d2e;
constexpr uint16_t kResponse = zarvent::fakes::kMdnsResponseFlags;
using Types = std::vector<std::string>;

// The defaults make a fitting record: the type list as owner, PTR, and class IN with the top bit
// set. A case spells out only what it changes. With an empty target the same call gives an entry
// for the question section.
DnsRecord TypePtr(Bytes target, std::string_view owner = kServiceTypeList, uint16_t type = ns_t_ptr,
                  uint16_t rrClass = 0x8001) {
  return DnsRecord{EncodeName(owner), type, rrClass, std::move(target)};
}

}  // namespace

TEST(MdnsServicesTest, QueryIsOnePtrQuestionForTheTypeListWithoutRecursion) {
  auto query = BuildServiceListQuery(kId);
  ASSERT_TRUE(query);
  ns_msg msg;
  // msg only points into the query's bytes, so query must stay alive and unchanged while it is
  // read.
  ASSERT_EQ(ns_initparse(query->data(), static_cast<int>(query->size()), &msg), 0);
  EXPECT_EQ(ns_msg_id(msg), kId);
  EXPECT_EQ(ns_msg_getflag(msg, ns_f_qr), 0);
  EXPECT_EQ(ns_msg_getflag(msg, ns_f_rd), 0);
  ASSERT_EQ(ns_msg_count(msg, ns_s_qd), 1);
  ns_rr question;
  ASSERT_EQ(ns_parserr(&msg, ns_s_qd, 0, &question), 0);
  EXPECT_STREQ(ns_rr_name(question), kServiceTypeList);
  EXPECT_EQ(ns_rr_type(question), ns_t_ptr);
  EXPECT_EQ(ns_rr_class(question), ns_c_in);
  // Our own query coming back is no answer.
  EXPECT_FALSE(ParseServiceListReply(*query, kId));
}

TEST(MdnsServicesTest, RepliesGiveTheWellFormedServiceTypes) {
  // Forty different types against a limit of 32: the first 32 are to be kept, in the order
  // received, and the reply is not refused for having more.
  Types many;
  for (int i = 0; i < 40; ++i) many.push_back("_s" + std::to_string(i) + "._tcp.local");
  Types firstThirtyTwo;
  for (int i = 0; i < 32; ++i) firstThirtyTwo.push_back("_s" + std::to_string(i) + "._tcp");
  // The limit on records is separate from the one on types. All the records up to it name the same
  // type, so the list holds one entry and is far from full; _late comes one record past the limit
  // and must still be missing.
  std::vector<DnsRecord> pastTheRecordLimit;
  for (int i = 0; i < kMaxServiceRecords; ++i)
    pastTheRecordLimit.push_back(TypePtr(EncodeName("_ipp._tcp.local")));
  pastTheRecordLimit.push_back(TypePtr(EncodeName("_late._tcp.local")));

  struct Case {
    const char* what;
    Bytes reply;
    std::optional<Types> types;
  };
  // Accepted types lose ".local", are put in lower case and appear once, so _ssh and _SSH give a
  // single entry. The name after the underscore may have 15 characters, not 16. A record with an
  // unfit type, owner, class or record type is passed over and the rest still count. A foreign
  // question, another id, a missing response bit or an error code refuses the whole reply.
  const std::vector<Case> cases = {
      {"a printer",
       ServiceListReply(kId, {"_ipp._tcp.local", "_printer._tcp.local", "_http._tcp.local"}),
       Types{"_ipp._tcp", "_printer._tcp", "_http._tcp"}},
      {"upper case and a trailing root",
       DnsMessage(kId, kResponse, {}, {TypePtr(EncodeName("_AirPlay._TCP.LOCAL"))}),
       Types{"_airplay._tcp"}},
      {"udp, digits and hyphens",
       ServiceListReply(kId, {"_sleep-proxy._udp.local", "_a2._udp.local"}),
       Types{"_sleep-proxy._udp", "_a2._udp"}},
      {"each type once", ServiceListReply(kId, {"_ssh._tcp.local", "_SSH._tcp.local"}),
       Types{"_ssh._tcp"}},
      {"no records", DnsMessage(kId, kResponse, {}, {}), Types{}},
      {"question repeated",
       DnsMessage(kId, kResponse, {TypePtr({})}, {TypePtr(EncodeName("_ipp._tcp.local"))}),
       Types{"_ipp._tcp"}},
      {"question for an address",
       DnsMessage(kId, kResponse, {TypePtr({}, "3.0.93.10.in-addr.arpa")},
                  {TypePtr(EncodeName("_ipp._tcp.local"))}),
       std::nullopt},
      {"question for one service type",
       DnsMessage(kId, kResponse, {TypePtr({}, "_ipp._tcp.local")},
                  {TypePtr(EncodeName("_ipp._tcp.local"))}),
       std::nullopt},
      {"question repeated as legacy unicast answers do",
       DnsMessage(kId, kResponse, {TypePtr({}, kServiceTypeList, ns_t_ptr, 1)},
                  {TypePtr(EncodeName("_ipp._tcp.local"))}),
       Types{"_ipp._tcp"}},
      {"fifteen-letter name", ServiceListReply(kId, {"_abcdefghijklmno._tcp.local"}),
       Types{"_abcdefghijklmno._tcp"}},
      {"sixteen letters passed over", ServiceListReply(kId, {"_abcdefghijklmnop._tcp.local"}),
       Types{}},
      {"no underscore", ServiceListReply(kId, {"ipp._tcp.local"}), Types{}},
      {"other protocol", ServiceListReply(kId, {"_ipp._sctp.local"}), Types{}},
      {"other domain", ServiceListReply(kId, {"_ipp._tcp.example.com"}), Types{}},
      {"an instance, not a type", ServiceListReply(kId, {"Office._ipp._tcp.local"}), Types{}},
      {"a hyphen at the end", ServiceListReply(kId, {"_ipp-._tcp.local"}), Types{}},
      {"a byte outside the service name letters",
       ServiceListReply(kId, {"_i\xc3\xa4p._tcp.local", "_ipp._tcp.local"}), Types{"_ipp._tcp"}},
      {"a dot inside a label",
       DnsMessage(kId, kResponse, {}, {TypePtr(EncodeLabels({"_a.b", "_tcp", "local"}))}), Types{}},
      {"a control character",
       DnsMessage(kId, kResponse, {}, {TypePtr(EncodeLabels({"_a\nb", "_tcp", "local"}))}),
       Types{}},
      {"other owner",
       DnsMessage(kId, kResponse, {}, {TypePtr(EncodeName("_ipp._tcp.local"), "_ipp._tcp.local")}),
       Types{}},
      {"not a PTR",
       DnsMessage(kId, kResponse, {},
                  {TypePtr(EncodeName("_ipp._tcp.local"), kServiceTypeList, 16)}),
       Types{}},
      {"class other than IN",
       DnsMessage(kId, kResponse, {},
                  {TypePtr(EncodeName("_ipp._tcp.local"), kServiceTypeList, ns_t_ptr, 3)}),
       Types{}},
      {"in the additional section only",
       DnsMessage(kId, kResponse, {}, {}, {TypePtr(EncodeName("_ipp._tcp.local"))}), Types{}},
      {"at most thirty-two types", ServiceListReply(kId, many), firstThirtyTwo},
      {"records past the limit unread", DnsMessage(kId, kResponse, {}, pastTheRecordLimit),
       Types{"_ipp._tcp"}},
      {"data longer than the target", DnsMessage(kId, kResponse, {}, {TypePtr([] {
                                                   // The name takes 17 bytes: 5 for _ipp, 5 for _tcp, 6
                                                   // for local and 1 for the root. With the extra zero
                                                   // the record claims 18, so its length contradicts
                                                   // its content. That is damage to the message, not
                                                   // just an unfit type, and no list comes back at all.
                                                   Bytes b = EncodeName("_ipp._tcp.local");
                                                   b.push_back(0);
                                                   return b;
                                                 }())}),
       std::nullopt},
      {"other id", ServiceListReply(kId + 1, {"_ipp._tcp.local"}), std::nullopt},
      {"not a response", DnsMessage(kId, 0x0000, {}, {TypePtr(EncodeName("_ipp._tcp.local"))}),
       std::nullopt},
      {"error response", DnsMessage(kId, 0x8403, {}, {TypePtr(EncodeName("_ipp._tcp.local"))}),
       std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Lists are compared element by element, so the order counts as well.
    EXPECT_EQ(ParseServiceListReply(c.reply, kId), c.types) << c.what;
  }
}

TEST(MdnsServicesTest, EveryCutShortReplyGivesNothing) {
  // Two records, so that some cuts leave the first one whole. The header still announces two, and
  // the reply must then be refused instead of giving a partial list.
  const Bytes reply = ServiceListReply(kId, {"_ipp._tcp.local", "_printer._tcp.local"});
  // Shows that the uncut reply is accepted, so each refusal below is due to the cut.
  ASSERT_TRUE(ParseServiceListReply(reply, kId));
  for (std::size_t n = 0; n < reply.size(); ++n) {
    // Copied to its exact length, so that reading past the end can't find the rest of the reply
    // there.
    Bytes cut(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ParseServiceListReply(cut, kId)) << n << " bytes";
  }
}
