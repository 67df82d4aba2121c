/*
 * Checks the building and parsing of ICMP echo packets on byte vectors alone, with no socket
 * opened, and then the mapping of ICMP errors and send errnos to status codes. The helpers stack
 * up a packet the way a network would: an echo request becomes a reply, or is quoted inside an
 * error, and may get an IPv4 header in front. The parsing tests feed these to ParseIcmpPacket with
 * a flag saying whether that header is present. The rejection test starts from packets of the same
 * kind and spoils them.
 */
#include "EchoPacket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IpStatus.h"

using namespace zarvent::probe;

namespace {

// The result is in network byte order, so it can be copied into a header or compared with a parsed
// peer without swapping.
uint32_t Ip(const char* text) { return inet_addr(text); }

// An IPv4 header (20 bytes, protocol ICMP) in front of payload.
std::vector<uint8_t> WithIpHeader(const std::vector<uint8_t>& payload, uint32_t src, uint32_t dst,
                                  uint8_t ttl = 64) {
  std::vector<uint8_t> p(20);
  // Version 4 and a header of five 32-bit words, 20 bytes; the total length goes in high byte
  // first, so a 64-byte payload gives 84, stored as 0x00 0x54.
  p[0] = 0x45;
  uint16_t total = static_cast<uint16_t>(20 + payload.size());
  p[2] = static_cast<uint8_t>(total >> 8);
  p[3] = static_cast<uint8_t>(total);
  p[8] = ttl;
  p[9] = 1;
  std::memcpy(&p[12], &src, 4);
  std::memcpy(&p[16], &dst, 4);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

std::vector<uint8_t> EchoReply(uint16_t id, uint16_t seq, const std::vector<uint8_t>& data) {
  auto pkt = BuildEchoRequest(id, seq, data);
  pkt[0] = 0;  // reply
  // The checksum covers its own field, so the request's old value must be cleared before summing
  // again.
  pkt[2] = pkt[3] = 0;
  uint16_t sum = InternetChecksum(pkt);
  pkt[2] = static_cast<uint8_t>(sum >> 8);
  pkt[3] = static_cast<uint8_t>(sum);
  return pkt;
}

std::vector<uint8_t> ErrorQuoting(uint8_t type, uint8_t code, const std::vector<uint8_t>& request,
                                  uint32_t probeDst) {
  std::vector<uint8_t> quoted = WithIpHeader(request, Ip("10.0.0.1"), probeDst);
  // Keeps the IP header and the first 8 bytes of the request, which is its whole ICMP header, so
  // the id and sequence survive but the data does not.
  quoted.resize(20 + 8);
  std::vector<uint8_t> icmp{type, code, 0, 0, 0, 0, 0, 0};
  icmp.insert(icmp.end(), quoted.begin(), quoted.end());
  uint16_t sum = InternetChecksum(icmp);
  icmp[2] = static_cast<uint8_t>(sum >> 8);
  icmp[3] = static_cast<uint8_t>(sum);
  return icmp;
}

}  // namespace

TEST(EchoPacketTest, RequestDataIsPayloadTextThenBlanks) {
  struct Case {
    std::size_t size;
    std::string want;
  };
  const std::string text = kEchoPayloadText;
  for (const Case& c : {Case{0, ""}, Case{10, text.substr(0, 10)}, Case{45, text},
                        Case{56, text + std::string(11, ' ')}}) {
    auto data = EchoRequestData(c.size);
    EXPECT_EQ(std::string(data.begin(), data.end()), c.want) << c.size;
  }
}

TEST(EchoPacketTest, RequestCarriesIdSequenceAndAValidChecksum) {
  auto data = EchoRequestData(56);
  auto pkt = BuildEchoRequest(0x1234, 0xabcd, data);
  // 8 header bytes plus 56 of data.
  ASSERT_EQ(pkt.size(), 64u);
  EXPECT_EQ(pkt[0], 8);
  EXPECT_EQ(pkt[4], 0x12);
  EXPECT_EQ(pkt[7], 0xcd);
  // Summing a packet with its checksum in place gives 0 when that checksum is right.
  EXPECT_EQ(InternetChecksum(pkt), 0);
  EXPECT_EQ(InternetChecksum(BuildEchoRequest(1, 1, EchoRequestData(7))), 0);  // odd length
}

TEST(EchoPacketTest, ReadsRepliesWithAndWithoutIpHeader) {
  auto data = EchoRequestData(56);
  auto reply = EchoReply(7, 9, data);
  auto raw =
      ParseIcmpPacket(WithIpHeader(reply, Ip("10.0.0.5"), Ip("10.0.0.1"), 63), true, Ip("1.1.1.1"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->kind, IcmpMessage::Kind::EchoReply);
  EXPECT_EQ(raw->id, 7);
  EXPECT_EQ(raw->seq, 9);
  EXPECT_EQ(raw->peer, Ip("10.0.0.5"));  // the IP header's source, not recvfrom's
  EXPECT_EQ(raw->ttl, 63);
  EXPECT_EQ(raw->data.size(), 56u);

  // Without an IP header the peer can only come from the address passed in.
  auto dgram = ParseIcmpPacket(reply, false, Ip("10.0.0.6"));
  ASSERT_TRUE(dgram);
  EXPECT_EQ(dgram->peer, Ip("10.0.0.6"));
}

TEST(EchoPacketTest, ReadsErrorsQuotingOurRequest) {
  auto request = BuildEchoRequest(7, 9, EchoRequestData(56));
  auto err = ParseIcmpPacket(
      WithIpHeader(ErrorQuoting(3, 1, request, Ip("10.0.0.9")), Ip("10.0.0.1"), Ip("10.0.0.1")),
      true, 0);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, IcmpMessage::Kind::Error);
  EXPECT_EQ(err->peer, Ip("10.0.0.9"));  // the probe's destination
  EXPECT_EQ(err->seq, 9);
  EXPECT_EQ(StatusForIcmpError(err->errorType, err->errorCode), kIpDestHostUnreachable);
}

TEST(EchoPacketTest, RejectsWhatIsNotAWellFormedReplyOrError) {
  auto data = EchoRequestData(56);
  auto reply = EchoReply(7, 9, data);
  auto good = WithIpHeader(reply, Ip("10.0.0.5"), Ip("10.0.0.1"));
  auto badSum = good;
  // Byte 30 is the third data byte, after 20 of IP and 8 of ICMP header.
  badSum[30] ^= 0xff;
  auto v6 = good;
  // Only the version changes; the header length stays five words.
  v6[0] = 0x65;
  auto notIcmp = good;
  notIcmp[9] = 17;
  auto hugeIhl = good;
  hugeIhl[0] = 0x4f;  // 60-byte header eats into the message
  // Well formed with a valid checksum, so its type alone rules it out.
  auto request = WithIpHeader(BuildEchoRequest(7, 9, data), Ip("10.0.0.5"), Ip("10.0.0.1"));
  // Leaves 4 bytes of ICMP, half a header.
  auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + 24);
  auto nonZeroCode = reply;
  nonZeroCode[1] = 1;
  auto errorQuotingUdp = ErrorQuoting(3, 3, BuildEchoRequest(7, 9, data), Ip("10.0.0.9"));
  errorQuotingUdp[8 + 9] = 17;
  auto errorTooShort = ErrorQuoting(3, 1, BuildEchoRequest(7, 9, data), Ip("10.0.0.9"));
  errorTooShort.resize(8 + 20 + 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool withIp;
  };
  for (const Case& c :
       {Case{"bad checksum", badSum, true}, Case{"IPv6 version", v6, true},
        Case{"not ICMP", notIcmp, true}, Case{"header too long", hugeIhl, true},
        Case{"echo request", request, true}, Case{"truncated", truncated, true},
        Case{"empty", {}, true}, Case{"empty datagram", {}, false},
        Case{"reply code 1", nonZeroCode, false}, Case{"error quoting UDP", errorQuotingUdp, false},
        Case{"error quoting too little", errorTooShort, false}}) {
    EXPECT_FALSE(ParseIcmpPacket(c.bytes, c.withIp, 0)) << c.what;
  }
}

TEST(IpStatusTest, IcmpErrorsAndSendFailuresMapToIpStatus) {
  EXPECT_EQ(StatusForIcmpError(3, 0), kIpDestNetUnreachable);
  EXPECT_EQ(StatusForIcmpError(3, 3), kIpDestPortUnreachable);
  EXPECT_EQ(StatusForIcmpError(11, 0), kIpTtlExpiredTransit);
  EXPECT_EQ(StatusForIcmpError(12, 0), kIpParamProblem);
  EXPECT_EQ(StatusForSendErrno(EHOSTUNREACH), kIpDestHostUnreachable);
  EXPECT_EQ(StatusForSendErrno(EACCES), kIpGeneralFailure);
}
