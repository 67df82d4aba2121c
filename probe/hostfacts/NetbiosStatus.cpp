#include "NetbiosStatus.h"

#include <cstddef>
#include <string_view>

namespace zarvent::probe {
namespace {

constexpr uint16_t kTypeNodeStatus = 0x21;
constexpr uint16_t kClassIn = 0x01;
constexpr uint16_t kFlagResponse = 0x8000;
constexpr uint16_t kOpcodeMask = 0x7800;
constexpr uint16_t kRcodeMask = 0x000f;
constexpr uint16_t kNameGroup = 0x8000;
constexpr std::size_t kNameEntrySize = 18;  // 15 name bytes, suffix, flags
constexpr std::size_t kNameLength = 15;
constexpr uint8_t kSuffixWorkstation = 0x00;
constexpr uint8_t kSuffixFileServer = 0x20;
constexpr uint8_t kSuffixDomainControllers = 0x1c;

// Reads big-endian numbers from a span and refuses to go past its end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Has(std::size_t n) const { return n <= bytes_.size() - pos_; }
  std::size_t Position() const { return pos_; }

  std::optional<uint8_t> U8() {
    if (!Has(1)) return std::nullopt;
    return bytes_[pos_++];
  }
  std::optional<uint16_t> U16() {
    if (!Has(2)) return std::nullopt;
    uint16_t v = static_cast<uint16_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  bool Skip(std::size_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }
  std::optional<std::span<const uint8_t>> Take(std::size_t n) {
    if (!Has(n)) return std::nullopt;
    auto part = bytes_.subspan(pos_, n);
    pos_ += n;
    return part;
  }

  // A domain-style name: labels up to the root, or up to a compression
  // pointer, which ends the name in place (where it points does not matter
  // here).
  bool SkipName() {
    // Each label takes at least one byte, so the packet size bounds the loop.
    while (true) {
      auto length = U8();
      if (!length) return false;
      if (*length == 0) return true;
      if ((*length & 0xc0) == 0xc0) return Skip(1);
      if ((*length & 0xc0) != 0) return false;  // reserved label types
      if (!Skip(*length)) return false;
    }
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// "*" and fifteen NULs in first-level encoding (each half byte + 'A'): the
// name the query asks about, and the one its answer must be for.
constexpr std::string_view kWildcardLabel = "CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

// The rest of a name whose first length byte was length: true when it is
// kWildcardLabel (any letter case) without a scope.
bool IsWildcardRest(uint8_t length, Reader& in) {
  if (length != kWildcardLabel.size()) return false;
  auto label = in.Take(kWildcardLabel.size());
  auto end = in.U8();
  if (!label || !end || *end != 0) return false;
  for (std::size_t i = 0; i < kWildcardLabel.size(); ++i) {
    uint8_t c = (*label)[i];
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c != kWildcardLabel[i]) return false;
  }
  return true;
}

// Reads a name at in's position (packet: the whole message, for a
// compression pointer, which is followed once): whether it is the wildcard
// asked about. False for another name or one cut short.
bool ReadWildcardName(Reader& in, std::span<const uint8_t> packet) {
  auto first = in.U8();
  if (!first) return false;
  if ((*first & 0xc0) != 0xc0) return IsWildcardRest(*first, in);
  auto low = in.U8();
  if (!low) return false;
  const std::size_t at = (std::size_t{*first & 0x3fu} << 8) | *low;
  if (at >= packet.size()) return false;
  Reader target(packet.subspan(at));
  auto length = target.U8();
  return length && (*length & 0xc0) == 0 && IsWildcardRest(*length, target);
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v & 0xff));
}

// A 15-byte name field as Windows shows it, or nothing when it is not plain
// printable ASCII.
std::optional<std::string> WorkstationName(std::span<const uint8_t> field) {
  std::size_t end = field.size();
  // Blank padding per RFC 1001; some small stacks pad with NULs instead.
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
  if (end == 0) return std::nullopt;
  std::string name;
  for (std::size_t i = 0; i < end; ++i) {
    uint8_t c = field[i];
    if (c < 0x20 || c > 0x7e) return std::nullopt;
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    name.push_back(static_cast<char>(c));
  }
  return name;
}

// The node-name array of one NBSTAT answer's data: the first workstation
// name and the roles of all the names; nothing without a workstation name.
std::optional<NodeStatus> ReadNameArray(std::span<const uint8_t> data) {
  Reader in(data);
  auto count = in.U8();
  if (!count) return std::nullopt;
  if (!in.Has(std::size_t{*count} * kNameEntrySize)) return std::nullopt;
  NodeStatus status;
  for (unsigned i = 0; i < *count; ++i) {
    auto field = in.Take(kNameLength);
    auto suffix = in.U8();
    auto flags = in.U16();
    if (!field || !suffix || !flags) return std::nullopt;
    const bool group = (*flags & kNameGroup) != 0;
    if (*suffix == kSuffixFileServer && !group) status.fileServer = true;
    if (*suffix == kSuffixDomainControllers && group) status.domainController = true;
    if (*suffix != kSuffixWorkstation || group || !status.name.empty()) continue;
    if (auto name = WorkstationName(*field)) status.name = std::move(*name);
  }
  if (status.name.empty()) return std::nullopt;
  return status;
}

}  // namespace

std::vector<uint8_t> BuildNodeStatusQuery(uint16_t transactionId) {
  std::vector<uint8_t> out;
  out.reserve(50);
  PutU16(out, transactionId);
  PutU16(out, 0);  // query, opcode 0, not broadcast, no recursion
  PutU16(out, 1);  // one question
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, 0);
  out.push_back(static_cast<uint8_t>(kWildcardLabel.size()));
  out.insert(out.end(), kWildcardLabel.begin(), kWildcardLabel.end());
  out.push_back(0);
  PutU16(out, kTypeNodeStatus);
  PutU16(out, kClassIn);
  return out;
}

std::optional<std::string> ParseNodeStatusReply(std::span<const uint8_t> packet,
                                                uint16_t transactionId) {
  auto status = ParseNodeStatus(packet, transactionId);
  if (!status) return std::nullopt;
  return std::move(status->name);
}

std::optional<NodeStatus> ParseNodeStatus(std::span<const uint8_t> packet, uint16_t transactionId) {
  Reader in(packet);
  auto id = in.U16();
  auto flags = in.U16();
  auto questions = in.U16();
  auto answers = in.U16();
  if (!id || !flags || !questions || !answers || !in.Skip(4)) return std::nullopt;
  if (*id != transactionId || !(*flags & kFlagResponse) || (*flags & kOpcodeMask) ||
      (*flags & kRcodeMask))
    return std::nullopt;
  // Responses carry no question; tolerate stacks that echo it, as long as
  // it is the one asked.
  for (unsigned i = 0; i < *questions; ++i) {
    if (!ReadWildcardName(in, packet)) return std::nullopt;
    auto type = in.U16();
    auto rrClass = in.U16();
    if (!type || !rrClass || *type != kTypeNodeStatus || *rrClass != kClassIn) return std::nullopt;
  }
  for (unsigned i = 0; i < *answers; ++i) {
    const std::size_t start = in.Position();
    if (!in.SkipName()) return std::nullopt;
    auto type = in.U16();
    auto rrClass = in.U16();
    if (!type || !rrClass || !in.Skip(4)) return std::nullopt;  // TTL
    auto length = in.U16();
    if (!length) return std::nullopt;
    auto data = in.Take(*length);
    if (!data) return std::nullopt;
    if (*type != kTypeNodeStatus || *rrClass != kClassIn) continue;
    // The status of the name asked about, not of another.
    Reader owner(packet.subspan(start));
    if (!ReadWildcardName(owner, packet)) return std::nullopt;
    return ReadNameArray(*data);
  }
  return std::nullopt;
}

}  // namespace zarvent::probe
