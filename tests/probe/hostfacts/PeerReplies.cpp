/*
 * Builds NetBIOS and DNS replies as raw bytes, high byte of each 16-bit number first. Names become
 * length-prefixed labels before they go into a record, and DnsMessage then joins the header and
 * the records; PtrReply and ServiceListReply only fill in records for it, while NodeStatusReply
 * lays out its own message. The builders don't validate their input, so a test can also ask for
 * odd messages.
 */
#include "PeerReplies.h"

#include "MdnsReverse.h"

namespace zarvent::fakes {
namespace {

void PutU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Without data the record ends after its class, which is all a question holds; TTL, length and
// data follow only in answers and additional records.
void PutRecord(Bytes& out, const DnsRecord& r, bool withData) {
  out.insert(out.end(), r.owner.begin(), r.owner.end());
  PutU16(out, r.type);
  PutU16(out, r.rrClass);
  if (!withData) return;
  // High half of the 32-bit TTL; the next call writes the low half.
  PutU16(out, 0);
  PutU16(out, 120);  // TTL
  PutU16(out, static_cast<uint16_t>(r.data.size()));
  out.insert(out.end(), r.data.begin(), r.data.end());
}

}  // namespace

Bytes NodeStatusReply(uint16_t id, const std::vector<NetbiosNameEntry>& names, uint16_t flags) {
  Bytes out;
  PutU16(out, id);
  PutU16(out, flags);
  PutU16(out, 0);
  PutU16(out, 1);
  PutU16(out, 0);
  PutU16(out, 0);
  out.push_back(32);
  // NetBIOS writes each byte of the 16-byte name as two letters, 'A' plus each half: '*' is 0x2A,
  // so 2 gives C and 10 gives K. The 15 zero bytes after it give 30 times A.
  out.push_back('C');
  out.push_back('K');
  out.insert(out.end(), 30, 'A');
  out.push_back(0);
  PutU16(out, 0x21);
  PutU16(out, 1);
  PutU16(out, 0);
  PutU16(out, 0);
  Bytes data{static_cast<uint8_t>(names.size())};
  for (const NetbiosNameEntry& n : names) {
    std::string field = n.name.substr(0, 15);
    field.resize(15, ' ');
    data.insert(data.end(), field.begin(), field.end());
    data.push_back(n.suffix);
    PutU16(data, n.flags);
  }
  Bytes statistics(46, 0);  // unit id (MAC) and counters
  statistics[0] = 0x02;
  data.insert(data.end(), statistics.begin(), statistics.end());
  PutU16(out, static_cast<uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes EncodeLabels(const std::vector<std::string>& labels) {
  Bytes out;
  for (const std::string& label : labels) {
    out.push_back(static_cast<uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
  }
  out.push_back(0);
  return out;
}

Bytes EncodeName(std::string_view dotted) {
  std::vector<std::string> labels;
  std::size_t start = 0;
  // "a.b" gives the labels a and b. A trailing dot adds no empty label, and an empty string leaves
  // just the closing zero byte.
  while (start < dotted.size()) {
    std::size_t dot = dotted.find('.', start);
    if (dot == std::string_view::npos) dot = dotted.size();
    labels.emplace_back(dotted.substr(start, dot - start));
    start = dot + 1;
  }
  return EncodeLabels(labels);
}

Bytes DnsMessage(uint16_t id, uint16_t flags, const std::vector<DnsRecord>& questions,
                 const std::vector<DnsRecord>& answers, const std::vector<DnsRecord>& additional) {
  Bytes out;
  PutU16(out, id);
  PutU16(out, flags);
  PutU16(out, static_cast<uint16_t>(questions.size()));
  PutU16(out, static_cast<uint16_t>(answers.size()));
  PutU16(out, 0);
  PutU16(out, static_cast<uint16_t>(additional.size()));
  for (const DnsRecord& r : questions) PutRecord(out, r, false);
  for (const DnsRecord& r : answers) PutRecord(out, r, true);
  for (const DnsRecord& r : additional) PutRecord(out, r, true);
  return out;
}

Bytes PtrReply(uint16_t id, uint32_t ip, std::string_view target) {
  // Type 12 is PTR; 0x8001 is class IN with the cache-flush bit of mDNS.
  DnsRecord ptr{EncodeName(probe::ReverseName(ip)), 12, 0x8001, EncodeName(target)};
  return DnsMessage(id, kMdnsResponseFlags, {}, {ptr});
}

Bytes ServiceListReply(uint16_t id, const std::vector<std::string>& types) {
  std::vector<DnsRecord> answers;
  for (const std::string& type : types)
    answers.push_back({EncodeName("_services._dns-sd._udp.local"), 12, 1, EncodeName(type)});
  return DnsMessage(id, kMdnsResponseFlags, {}, answers);
}

uint16_t ReadU16(const Bytes& bytes, std::size_t at) {
  // A read past the end gives 0, the same value as two zero bytes.
  if (at + 2 > bytes.size()) return 0;
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace zarvent::fakes
