#include "VendorCsv.h"

#include <optional>
#include <string>
#include <vector>

#include "PrintableText.h"

namespace zarvent::probe {
namespace {

// Real rows, addresses included, stay under 1 KiB.
constexpr std::size_t kMaxRecordBytes = 16 * 1024;
constexpr std::size_t kMaxFields = 8;

// Splits one record into fields; false when its quoting is unfinished.
bool SplitRecord(std::string_view record, std::vector<std::string>& fields) {
  fields.assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    char c = record[i];
    if (quoted) {
      if (c != '"') {
        fields.back().push_back(c);
      } else if (i + 1 < record.size() && record[i + 1] == '"') {
        fields.back().push_back('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      if (fields.size() == kMaxFields) return true;  // the rest is not needed
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return !quoted;
}

bool QuotesOpen(std::string_view text) {
  std::size_t quotes = 0;
  for (char c : text) quotes += c == '"';
  return quotes % 2 == 1;
}

std::string_view Trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// One line without its break. Returns false at the end of input; cut tells
// that the line was longer than the bound and only its start was kept, so a
// file without line breaks is never held in memory whole.
bool ReadLine(std::streambuf& in, std::string& line, bool& cut) {
  line.clear();
  cut = false;
  int c = in.sbumpc();
  if (c == std::char_traits<char>::eof()) return false;
  // Every turn consumes a byte, so the input's length bounds the loop.
  for (; c != std::char_traits<char>::eof() && c != '\n'; c = in.sbumpc()) {
    if (line.size() < kMaxRecordBytes)
      line.push_back(static_cast<char>(c));
    else
      cut = true;
  }
  return true;
}

std::optional<uint64_t> HexPrefix(std::string_view text, int hexDigits) {
  if (text.size() != static_cast<std::size_t>(hexDigits)) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace

void ForEachVendorRow(std::istream& in, int hexDigits,
                      const std::function<void(uint64_t prefix, std::string_view name)>& row) {
  if (hexDigits < 1 || hexDigits > 15 || !in.rdbuf()) return;
  std::string line, record;
  std::vector<std::string> fields;
  bool cut = false;
  // Every turn consumes a line, so the file's length bounds the loop.
  while (ReadLine(*in.rdbuf(), line, cut)) {
    if (cut) {
      record.clear();  // no real row is that long
      continue;
    }
    if (record.empty()) {
      record = std::move(line);
    } else {
      record += '\n';
      record += line;
    }
    if (QuotesOpen(record)) {
      // A line break inside quotes; past the bound the quote was stray:
      // drop what was gathered and carry on with the next line.
      if (record.size() > kMaxRecordBytes) record.clear();
      continue;
    }
    bool whole = SplitRecord(record, fields);
    record.clear();
    if (!whole || fields.size() < 3) continue;
    auto prefix = HexPrefix(Trimmed(fields[1]), hexDigits);
    std::string_view given = Trimmed(fields[2]);
    if (!prefix || given.size() > kMaxVendorName || !IsPrintableUtf8(given)) continue;
    // The registry's own stray zero-width spaces and direction marks go;
    // what is left must still show something.
    const std::string shown = WithoutInvisible(given);
    std::string_view name = Trimmed(shown);
    if (name.empty()) continue;
    row(*prefix, name);
  }
}

}  // namespace zarvent::probe
