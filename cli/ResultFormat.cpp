#include "ResultFormat.h"

#include <charconv>
#include <cmath>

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

std::string CsvBool(bool value) { return value ? "true" : "false"; }

}  // namespace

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

std::string CsvHeader() { return "address,answered,state,name,mac,vendor,rtt_ms\r\n"; }

std::string CsvRow(const HostRow& row) {
  return CsvField(row.address) + "," + CsvBool(row.answered) + "," + CsvField(row.state) + "," +
         CsvField(row.name) + "," + CsvField(row.mac) + "," + CsvField(row.vendor) + "," +
         RttText(row.rttMs) + "\r\n";
}

std::string ResultsCsv(const std::vector<HostRow>& rows) {
  std::string csv = CsvHeader();
  for (const HostRow& row : rows) csv += CsvRow(row);
  return csv;
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  ForEachCharacter(text, [&](std::string_view c) {
    // Code point of a one-byte character, or of a C1 control (C2 80 to C2 9F).
    unsigned code = 0x100;
    auto lead = static_cast<unsigned char>(c[0]);
    if (c.size() == 1) code = lead;
    if (c.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(c[1]) <= 0x9F)
      code = static_cast<unsigned char>(c[1]);
    if (code == '"' || code == '\\') {
      json += '\\';
      json += c;
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      json += "\\u00";
      json += kHex[code >> 4];
      json += kHex[code & 0xF];
    } else {
      json += c;
    }
  });
  json += '"';
  return json;
}

std::string JsonHost(const HostRow& row) {
  std::string rtt = RttText(row.rttMs);
  return "{\"address\":" + JsonString(row.address) +
         ",\"answered\":" + (row.answered ? "true" : "false") +
         ",\"state\":" + JsonString(row.state) + ",\"name\":" + JsonString(row.name) +
         ",\"mac\":" + JsonString(row.mac) + ",\"vendor\":" + JsonString(row.vendor) +
         ",\"rtt_ms\":" + (rtt.empty() ? "null" : rtt) + "}";
}

std::string ResultsJson(const std::vector<HostRow>& rows, const HostCounts& counts) {
  std::string json = "{\"hosts\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) json += ',';
    json += JsonHost(rows[i]);
  }
  json += "],\"answered\":" + std::to_string(counts.answered) +
          ",\"total\":" + std::to_string(counts.total) + "}\n";
  return json;
}

}  // namespace zarvent::cli
