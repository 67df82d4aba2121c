#include <gtest/gtest.h>

#include "NetbiosStatus.h"
#include "PeerReplies.h"

using namespace zarvent::probe;
using zarvent::fakes::Bytes;
using zarvent::fakes::NetbiosNameEntry;
using zarvent::fakes::NodeStatusReply;

namespace {

constexpr uint16_t kId = 0x5a3c;
constexpr uint16_t kGroup = 0x8400;

// What a Windows host lists: its name for several services, its workgroup.
const std::vector<NetbiosNameEntry> kWindowsNames = {{"WORKGROUP", 0x00, kGroup},
                                                     {"DESKTOP-1A2B3C", 0x00},
                                                     {"DESKTOP-1A2B3C", 0x20},
                                                     {"WORKGROUP", 0x1e, kGroup}};

Bytes WithByte(Bytes bytes, std::size_t at, uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

}  // namespace

TEST(NetbiosStatusTest, QueryAsksForTheWildcardNamesStatus) {
  Bytes expected = {0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 32, 'C', 'K'};
  expected.insert(expected.end(), 30, 'A');
  expected.insert(expected.end(), {0, 0x00, 0x21, 0x00, 0x01});
  EXPECT_EQ(BuildNodeStatusQuery(0x1234), expected);
}

TEST(NetbiosStatusTest, RepliesGiveTheUniqueWorkstationNameOnly) {
  const Bytes windows = NodeStatusReply(kId, kWindowsNames);
  constexpr std::size_t kType = 12 + 34;  // the answer's type, after header and name
  Bytes echoedQuestion = BuildNodeStatusQuery(kId);
  echoedQuestion[2] = 0x84;
  echoedQuestion[7] = 1;  // one answer after the question
  Bytes answer(windows.begin() + 12, windows.end());
  echoedQuestion.insert(echoedQuestion.end(), answer.begin(), answer.end());
  // The answer's name as a pointer to the echoed question's instead of
  // written out; and one that points at itself, which names nothing.
  Bytes pointer(echoedQuestion.begin(), echoedQuestion.begin() + 12 + 34 + 4);
  pointer.insert(pointer.end(), {0xc0, 0x0c});
  pointer.insert(pointer.end(), windows.begin() + 12 + 34, windows.end());
  Bytes selfPointer(windows.begin(), windows.begin() + 12);
  selfPointer.insert(selfPointer.end(), {0xc0, 0x0c});
  selfPointer.insert(selfPointer.end(), windows.begin() + 12 + 34, windows.end());
  // The status of another name than the "*" asked about ("CL": '+'), in
  // the answer or in an echoed question; the wildcard in lower case.
  const Bytes otherAnswerName = WithByte(windows, 14, 'L');
  const Bytes otherQuestionName = WithByte(echoedQuestion, 14, 'L');
  const Bytes otherQuestionType = WithByte(echoedQuestion, 12 + 34 + 1, 0x20);
  Bytes lowerCase = windows;
  for (std::size_t i = 13; i < 13 + 32; ++i)
    lowerCase[i] = static_cast<uint8_t>(lowerCase[i] | 0x20);
  // A scope after the name: another name than the one asked about.
  Bytes scoped(windows.begin(), windows.begin() + 12 + 33);
  scoped.insert(scoped.end(), {3, 'l', 'a', 'n', 0});
  scoped.insert(scoped.end(), windows.begin() + 12 + 34, windows.end());
  Bytes countTooLarge = windows;
  countTooLarge[12 + 34 + 10] = 9;  // 9 names would need more than the data holds
  Bytes dataPastEnd = windows;
  dataPastEnd[12 + 34 + 9] += 1;  // data length one more than there is

  struct Case {
    const char* what;
    Bytes reply;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"windows", windows, "DESKTOP-1A2B3C"},
      {"lower case as Samba may send", NodeStatusReply(kId, {{"nas-box"}}), "NAS-BOX"},
      {"blank inside kept", NodeStatusReply(kId, {{"MY PC"}}), "MY PC"},
      {"fifteen characters", NodeStatusReply(kId, {{"ABCDEFGHIJKLMNO"}}), "ABCDEFGHIJKLMNO"},
      {"NUL padding", NodeStatusReply(kId, {{std::string("PC\0\0\0\0\0\0\0\0\0\0\0\0\0", 15)}}),
       "PC"},
      {"group names only", NodeStatusReply(kId, {{"WORKGROUP", 0x00, kGroup}, {"PC", 0x20}}),
       std::nullopt},
      {"no names", NodeStatusReply(kId, {}), std::nullopt},
      {"blank name", NodeStatusReply(kId, {{""}}), std::nullopt},
      {"control character skipped for the next name",
       NodeStatusReply(kId, {{"BAD\x01NAME"}, {"GOOD"}}), "GOOD"},
      {"byte above ASCII", NodeStatusReply(kId, {{"M\xc3\x9cLLER"}}), std::nullopt},
      {"other transaction", NodeStatusReply(kId + 1, kWindowsNames), std::nullopt},
      {"not a response", NodeStatusReply(kId, kWindowsNames, 0x0400), std::nullopt},
      {"error response", NodeStatusReply(kId, kWindowsNames, 0x8403), std::nullopt},
      {"other opcode", NodeStatusReply(kId, kWindowsNames, 0xa800), std::nullopt},
      {"name record, not status", WithByte(windows, kType + 1, 0x20), std::nullopt},
      {"class other than IN", WithByte(windows, kType + 3, 0x03), std::nullopt},
      {"question echoed back", echoedQuestion, "DESKTOP-1A2B3C"},
      {"compressed answer name", pointer, "DESKTOP-1A2B3C"},
      {"answer name pointing at itself", selfPointer, std::nullopt},
      {"answer about another name", otherAnswerName, std::nullopt},
      {"question echoed for another name", otherQuestionName, std::nullopt},
      {"question echoed for another type", otherQuestionType, std::nullopt},
      {"wildcard in lower case", lowerCase, "DESKTOP-1A2B3C"},
      {"answer name with a scope", scoped, std::nullopt},
      {"reserved label type", WithByte(windows, 12, 0x60), std::nullopt},
      {"more names than the data holds", countTooLarge, std::nullopt},
      {"data longer than the packet", dataPastEnd, std::nullopt},
      {"our own query", BuildNodeStatusQuery(kId), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNodeStatusReply(c.reply, kId), c.name) << c.what;
  }
}

TEST(NetbiosStatusTest, EveryCutShortReplyGivesNothing) {
  const Bytes reply = NodeStatusReply(kId, kWindowsNames);
  ASSERT_TRUE(ParseNodeStatusReply(reply, kId));
  for (std::size_t n = 0; n < reply.size(); ++n) {
    // A copy of exactly n bytes, so that reading past it shows under ASan.
    Bytes cut(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ParseNodeStatusReply(cut, kId)) << n << " bytes";
  }
}

// The roles come from unique file-server and group domain-controller names;
// the same suffixes with the other scope say nothing.
TEST(NetbiosStatusTest, RolesComeFromTheNamesOfTheirSuffixAndScope) {
  struct Case {
    const char* what;
    std::vector<NetbiosNameEntry> names;
    bool fileServer;
    bool domainController;
  };
  const std::vector<Case> cases = {
      {"windows with file sharing", kWindowsNames, true, false},
      {"workstation only", {{"LAPTOP"}}, false, false},
      {"domain controller",
       {{"DC1"}, {"DC1", 0x20}, {"CORP", 0x1c, kGroup}, {"CORP", 0x1b}},
       true,
       true},
      {"file server name as a group", {{"PC"}, {"TEAM", 0x20, kGroup}}, false, false},
      {"domain controllers name as unique", {{"PC"}, {"CORP", 0x1c}}, false, false},
      {"file server listed before the workstation name", {{"PC", 0x20}, {"PC"}}, true, false},
  };
  for (const Case& c : cases) {
    auto status = ParseNodeStatus(NodeStatusReply(kId, c.names), kId);
    ASSERT_TRUE(status) << c.what;
    EXPECT_EQ(status->fileServer, c.fileServer) << c.what;
    EXPECT_EQ(status->domainController, c.domainController) << c.what;
  }
  // Without a workstation name a reply is no answer, roles or not.
  EXPECT_FALSE(ParseNodeStatus(NodeStatusReply(kId, {{"PC", 0x20}}), kId));
}
