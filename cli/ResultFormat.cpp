#include "ResultFormat.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "FieldTable.h"
#include "SpreadsheetFormula.h"

namespace zarvent::cli {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the start of text (Unicode
// table 3-7), or 0 when there is none.
std::size_t SequenceLength(std::string_view text) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsContinuation(at(i))) return 0;
  return length;
}

// Calls each(sequence) for every well-formed sequence of text and for U+FFFD
// in place of every byte that begins none.
template <typename Each>
void ForEachCharacter(std::string_view text, Each each) {
  while (!text.empty()) {
    std::size_t length = SequenceLength(text);
    if (length == 0) {
      each(std::string_view(kReplacement));
      text.remove_prefix(1);
    } else {
      each(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
}

// The hosts' fields for scripts, in the order of the CSV columns and the
// JSON members.
constexpr Field<HostRow> kHostFields[] = {
    {"address", [](const HostRow& r) -> FieldValue { return r.address; }},
    {"answered", [](const HostRow& r) -> FieldValue { return r.answered; }},
    {"state", [](const HostRow& r) -> FieldValue { return r.state; }},
    {"name", [](const HostRow& r) -> FieldValue { return r.name; }},
    {"mac", [](const HostRow& r) -> FieldValue { return r.mac; }},
    {"vendor", [](const HostRow& r) -> FieldValue { return r.vendor; }},
    {"rtt_ms", [](const HostRow& r) -> FieldValue { return Milliseconds{r.rttMs}; }},
    {"present", [](const HostRow& r) -> FieldValue { return r.present; }},
    {"name_source", [](const HostRow& r) -> FieldValue { return TextOrNull{r.nameSource}; }},
    {"mac_local", [](const HostRow& r) -> FieldValue { return r.macLocal; }},
    {"macs", [](const HostRow& r) -> FieldValue { return r.macs; }},
    {"conflict", [](const HostRow& r) -> FieldValue { return r.conflict; }},
    {"kind", [](const HostRow& r) -> FieldValue { return TextOrNull{r.kind}; }},
    {"services", [](const HostRow& r) -> FieldValue { return r.services; }},
    {"first_seen", [](const HostRow& r) -> FieldValue { return TextOrNull{r.firstSeen}; }},
    {"last_seen", [](const HostRow& r) -> FieldValue { return TextOrNull{r.lastSeen}; }},
    {"new", [](const HostRow& r) -> FieldValue { return r.isNew; }},
    {"previous_address",
     [](const HostRow& r) -> FieldValue { return TextOrNull{r.previousAddress}; }},
};

// The gone devices' fields (JSON only).
constexpr Field<GoneRow> kGoneFields[] = {
    {"mac", [](const GoneRow& r) -> FieldValue { return r.mac; }},
    {"address", [](const GoneRow& r) -> FieldValue { return r.address; }},
    {"name", [](const GoneRow& r) -> FieldValue { return r.name; }},
    {"vendor", [](const GoneRow& r) -> FieldValue { return r.vendor; }},
    {"last_seen", [](const GoneRow& r) -> FieldValue { return r.lastSeen; }},
};

}  // namespace

// nlohmann writes DEL and the C1 controls as they are, and \b \f \n \r \t in
// their short forms; a terminal obeys C1 controls like ESC sequences. Every
// control character inside a string becomes \u00XX. The text is
// nlohmann's own output: well-formed UTF-8, every escape complete, and
// outside strings nothing but ASCII punctuation, digits and literals, so
// every byte looked at here is inside a string.
std::string TerminalSafeJson(std::string_view json) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escaped = [](unsigned code) {
    return std::string("\\u00") + kHex[code >> 4] + kHex[code & 0xF];
  };
  std::string safe;
  safe.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto byte = static_cast<unsigned char>(json[i]);
    if (byte == '\\') {
      const char next = json[++i];
      const std::string_view shortForms = "bfnrt";
      const char controls[] = {'\b', '\f', '\n', '\r', '\t'};
      if (const auto at = shortForms.find(next); at != std::string_view::npos) {
        safe += escaped(static_cast<unsigned char>(controls[at]));
      } else {
        safe += '\\';
        safe += next;
      }
    } else if (byte == 0x7F) {
      safe += escaped(byte);
    } else if (byte == 0xC2 && static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
      safe += escaped(static_cast<unsigned char>(json[++i]));
    } else {
      safe += json[i];
    }
  }
  return safe;
}

std::string ValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  ForEachCharacter(text, [&](std::string_view c) { valid += c; });
  return valid;
}

std::string RttText(std::optional<double> rttMs) {
  if (!rttMs || !std::isfinite(*rttMs)) return {};
  double value = *rttMs == 0 ? 0.0 : *rttMs;  // no "-0.000"
  // Room for the largest double in fixed notation: 309 digits, sign, point, 3 decimals.
  char buffer[320];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (ec != std::errc()) return {};
  return std::string(buffer, end);
}

std::string CsvField(std::string_view text) {
  std::string valid;
  bool quoted = false;
  ForEachCharacter(NeutralizeFormula(text), [&](std::string_view c) {
    if (c == std::string_view("\0", 1)) c = kReplacement;
    if (c == "," || c == "\"" || c == "\r" || c == "\n") quoted = true;
    valid += c;
    if (c == "\"") valid += '"';
  });
  return quoted ? "\"" + valid + "\"" : valid;
}

std::vector<std::string_view> HostFieldKeys() { return FieldKeys<HostRow>(kHostFields); }

std::vector<std::string_view> GoneFieldKeys() { return FieldKeys<GoneRow>(kGoneFields); }

std::string CsvHeader() { return CsvHeaderOf<HostRow>(kHostFields); }

std::string CsvRow(const HostRow& row) { return CsvLineOf<HostRow>(kHostFields, row); }

std::string ResultsCsv(const std::vector<HostRow>& rows) {
  std::string csv = CsvHeader();
  for (const HostRow& row : rows) csv += CsvRow(row);
  return csv;
}

std::string JsonString(std::string_view text) {
  return TerminalSafeJson(nlohmann::json(ValidUtf8(text)).dump());
}

std::string ResultsJson(const std::vector<HostRow>& rows, const HostCounts& counts,
                        const std::vector<GoneRow>& gone, int goneLeftOut) {
  nlohmann::ordered_json hosts = nlohmann::ordered_json::array();
  for (const HostRow& row : rows) hosts.push_back(JsonObjectOf<HostRow>(kHostFields, row));
  nlohmann::ordered_json goneList = nlohmann::ordered_json::array();
  for (const GoneRow& row : gone) goneList.push_back(JsonObjectOf<GoneRow>(kGoneFields, row));
  nlohmann::ordered_json document = {{"hosts", std::move(hosts)},
                                     {"answered", counts.answered},
                                     {"total", counts.total},
                                     {"gone", std::move(goneList)}};
  if (goneLeftOut > 0) document["gone_left_out"] = goneLeftOut;
  return TerminalSafeJson(document.dump()) + "\n";
}

}  // namespace zarvent::cli
