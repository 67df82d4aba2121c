/*
 * Turns the bytes of a CSV file into label entries or a list of faults. The bytes pass a size
 * limit, decoding to UTF-8, splitting into records and the search for the header's columns, and a
 * failure at one of these stages ends the read with a single fault. After that the rows are
 * checked one by one: a bad row adds its first fault and the loop goes on, so one read reports the
 * bad rows together.
 */
#include "LabelImport.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <variant>

#include "CsvRecords.h"
#include "DeviceLabel.h"
#include "HostLookup.h"
#include "TextEncoding.h"

namespace zarvent::inventory {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // Without the cast, a byte past 0x7F could reach tolower as a negative value, which it does not
  // accept.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trimmed(std::string_view text, const char* blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // For two blanks, "ab" and one blank, first is 2 and the last kept byte is at 3, so the length
  // is 3 + 1 - 2 = 2. The result is a view into text and must not outlive it.
  return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

// As the outputs write it (00-1A-2B-3C-4D-5E) or with colons, either case.
std::optional<probe::MacAddress> MacOf(std::string_view text) {
  std::string canonical(text);
  for (char& c : canonical) c = c == ':' ? '-' : static_cast<char>(std::toupper(c));
  const std::optional<probe::MacAddress> mac = probe::ParseMac(canonical);
  if (!mac || !probe::IsHostMac(*mac)) return std::nullopt;
  return mac;
}

std::string WithLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Only a return directly before a line feed is dropped: "a\r\nb" becomes "a\nb", while a lone
  // return stays.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

ImportProblem ProblemOf(CsvProblem problem) {
  switch (problem) {
    case CsvProblem::TooManyRecords:
      return ImportProblem::TooManyRows;
    case CsvProblem::FieldTooLong:
      return ImportProblem::FieldTooLong;
    case CsvProblem::Malformed:
      break;
  }
  return ImportProblem::Malformed;
}

ImportProblem ProblemOf(LabelProblem problem) {
  switch (problem) {
    case LabelProblem::LabelTooLong:
      return ImportProblem::LabelTooLong;
    case LabelProblem::NoteTooLong:
      return ImportProblem::NoteTooLong;
    case LabelProblem::NotUtf8:  // the whole file is UTF-8 by now
    case LabelProblem::Invisible:
      break;
  }
  return ImportProblem::Invisible;
}

struct Columns {
  std::optional<std::size_t> mac, label, note;
};

Columns ColumnsOf(const CsvRecord& header) {
  Columns columns;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::string key = Lower(Trimmed(header.fields[i], " \t"));
    std::optional<std::size_t>* column = key == "mac"     ? &columns.mac
                                         : key == "label" ? &columns.label
                                         : key == "note"  ? &columns.note
                                                          : nullptr;
    // The first column of a name wins: "label,mac,label" gives label 0 and mac 1.
    if (column && !*column) *column = i;
  }
  return columns;
}

std::optional<std::string> FieldAt(const CsvRecord& record, std::optional<std::size_t> column,
                                   const char* blanks) {
  // No such column and an empty field must stay apart: only the first leaves the device's value
  // alone.
  if (!column) return std::nullopt;
  // A row shorter than the header (a spreadsheet leaves trailing empty
  // fields out) has those fields empty.
  if (*column >= record.fields.size()) return std::string();
  // The trimmed view points into a temporary string, so it is copied before the statement ends.
  return std::string(Trimmed(WithLineFeeds(record.fields[*column]), blanks));
}

}  // namespace

LabelImportFile ReadLabelImport(std::string_view bytes) {
  LabelImportFile file;
  if (bytes.size() > kMaxImportBytes) {
    file.faults.push_back({0, ImportProblem::TooLarge});
    return file;
  }
  const std::optional<std::string> text = TextAsUtf8(bytes);
  if (!text) {
    file.faults.push_back({0, ImportProblem::NotText});
    return file;
  }
  // One record more than the row limit, as the header counts as a record here.
  auto read = ReadCsv(*text, {kMaxImportRows + 1, kMaxImportFieldBytes});
  if (const CsvFault* fault = std::get_if<CsvFault>(&read)) {
    file.faults.push_back({fault->line, ProblemOf(fault->problem)});
    return file;
  }
  const std::vector<CsvRecord>& records = std::get<std::vector<CsvRecord>>(read);
  const Columns columns = records.empty() ? Columns{} : ColumnsOf(records.front());
  if (!columns.mac || (!columns.label && !columns.note)) {
    file.faults.push_back({records.empty() ? 1 : records.front().line, ImportProblem::NoHeader});
    return file;
  }
  std::set<probe::MacAddress> seen;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const CsvRecord& record = records[i];
    const std::optional<probe::MacAddress> mac = MacOf(*FieldAt(record, columns.mac, " \t\r\n"));
    if (!mac) {
      file.faults.push_back({record.line, ImportProblem::BadMac});
      continue;
    }
    // Parsed addresses are compared, so a MAC written with colons repeats one written with
    // hyphens. A row whose label is refused below still claims its MAC.
    if (!seen.insert(*mac).second) {
      file.faults.push_back({record.line, ImportProblem::DuplicateMac});
      continue;
    }
    LabelEntry entry{*mac, FieldAt(record, columns.label, " \t\r\n"),
                     FieldAt(record, columns.note, " \t\r\n"), record.line};
    // The empty strings stand in for missing columns in this check only; the entry keeps its
    // nullopt.
    if (const std::optional<LabelProblem> problem =
            CheckLabel(entry.label.value_or(""), entry.note.value_or(""))) {
      file.faults.push_back({record.line, ProblemOf(*problem)});
      continue;
    }
    file.entries.push_back(std::move(entry));
  }
  if (!file.faults.empty()) file.entries.clear();
  return file;
}

}  // namespace zarvent::inventory
