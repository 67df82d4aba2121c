#include "ResultFormat.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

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

// The time in milliseconds to the microsecond, as RttText writes it; JSON's
// shortest form of that number has at most three decimals.
nlohmann::ordered_json RttNumber(std::optional<double> rttMs) {
  if (!rttMs || !std::isfinite(*rttMs)) return nullptr;
  // Past 2^53 / 1000 there are no decimals left to round.
  if (std::fabs(*rttMs) >= 9e12) return *rttMs;
  const double rounded = std::round(*rttMs * 1000) / 1000;
  return rounded == 0 ? 0.0 : rounded;  // no "-0.0"
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : " ") + text;
  return joined;
}

// A text, or null when empty.
nlohmann::ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(ValidUtf8(text));
}

nlohmann::ordered_json TextArray(const std::vector<std::string>& texts) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const std::string& text : texts) array.push_back(ValidUtf8(text));
  return array;
}

nlohmann::ordered_json HostObject(const HostRow& row) {
  nlohmann::ordered_json source =
      row.nameSource.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(row.nameSource);
  nlohmann::ordered_json kind =
      row.kind.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(ValidUtf8(row.kind));
  return {{"address", ValidUtf8(row.address)},
          {"answered", row.answered},
          {"state", ValidUtf8(row.state)},
          {"name", ValidUtf8(row.name)},
          {"mac", ValidUtf8(row.mac)},
          {"vendor", ValidUtf8(row.vendor)},
          {"rtt_ms", RttNumber(row.rttMs)},
          {"present", row.present},
          {"name_source", std::move(source)},
          {"mac_local", row.macLocal},
          {"macs", TextArray(row.macs)},
          {"conflict", row.conflict},
          {"kind", std::move(kind)},
          {"services", TextArray(row.services)},
          {"first_seen", TextOrNull(row.firstSeen)},
          {"last_seen", TextOrNull(row.lastSeen)},
          {"new", row.isNew},
          {"previous_address", TextOrNull(row.previousAddress)}};
}

nlohmann::ordered_json GoneObject(const GoneRow& row) {
  return {{"mac", ValidUtf8(row.mac)},
          {"address", ValidUtf8(row.address)},
          {"name", ValidUtf8(row.name)},
          {"vendor", ValidUtf8(row.vendor)},
          {"last_seen", ValidUtf8(row.lastSeen)}};
}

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

std::string CsvHeader() {
  return "address,answered,state,name,mac,vendor,rtt_ms,present,name_source,mac_local,macs,"
         "conflict,kind,services,first_seen,last_seen,new,previous_address\r\n";
}

std::string CsvRow(const HostRow& row) {
  const std::string fields[] = {row.address,
                                CsvBool(row.answered),
                                row.state,
                                row.name,
                                row.mac,
                                row.vendor,
                                RttText(row.rttMs),
                                CsvBool(row.present),
                                row.nameSource,
                                CsvBool(row.macLocal),
                                Joined(row.macs),
                                CsvBool(row.conflict),
                                row.kind,
                                Joined(row.services),
                                row.firstSeen,
                                row.lastSeen,
                                CsvBool(row.isNew),
                                row.previousAddress};
  std::string line;
  for (const std::string& field : fields) {
    if (&field != &fields[0]) line += ',';
    line += CsvField(field);
  }
  return line + "\r\n";
}

std::string ResultsCsv(const std::vector<HostRow>& rows) {
  std::string csv = CsvHeader();
  for (const HostRow& row : rows) csv += CsvRow(row);
  return csv;
}

std::string JsonString(std::string_view text) {
  return TerminalSafeJson(nlohmann::json(ValidUtf8(text)).dump());
}

std::string ResultsJson(const std::vector<HostRow>& rows, const HostCounts& counts,
                        const std::vector<GoneRow>& gone) {
  nlohmann::ordered_json hosts = nlohmann::ordered_json::array();
  for (const HostRow& row : rows) hosts.push_back(HostObject(row));
  nlohmann::ordered_json goneList = nlohmann::ordered_json::array();
  for (const GoneRow& row : gone) goneList.push_back(GoneObject(row));
  const nlohmann::ordered_json document = {{"hosts", std::move(hosts)},
                                           {"answered", counts.answered},
                                           {"total", counts.total},
                                           {"gone", std::move(goneList)}};
  return TerminalSafeJson(document.dump()) + "\n";
}

}  // namespace zarvent::cli
