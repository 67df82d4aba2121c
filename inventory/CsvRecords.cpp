#include "CsvRecords.h"

#include <csv.h>

#include <optional>

namespace zarvent::inventory {

namespace {

struct Reading {
  CsvBounds bounds;
  std::size_t line = 0;  // the line being fed
  std::size_t recordLine = 0;
  bool betweenRecords = true;
  CsvRecord record;
  std::vector<CsvRecord> records;
  std::optional<CsvFault> fault;
};

void OnField(void* text, std::size_t length, void* data) {
  auto& reading = *static_cast<Reading*>(data);
  if (reading.fault) return;
  if (length > reading.bounds.maxFieldBytes) {
    reading.fault = CsvFault{CsvProblem::FieldTooLong, reading.line};
    return;
  }
  reading.record.fields.emplace_back(text ? static_cast<const char*>(text) : "", length);
}

void OnRecordEnd(int, void* data) {
  auto& reading = *static_cast<Reading*>(data);
  reading.betweenRecords = true;
  if (reading.fault) return;
  if (reading.records.size() == reading.bounds.maxRecords) {
    reading.fault = CsvFault{CsvProblem::TooManyRecords, reading.line};
    return;
  }
  reading.record.line = reading.recordLine;
  reading.records.push_back(std::move(reading.record));
  reading.record = {};
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::variant<std::vector<CsvRecord>, CsvFault> ReadCsv(std::string_view text, CsvBounds bounds) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
    return CsvFault{CsvProblem::Malformed, 0};
  Reading reading;
  reading.bounds = bounds;
  // Fed a line at a time, so that a record's first line and a fault's line
  // are known; libcsv keeps a quoted field's state across the calls.
  for (std::size_t start = 0; start < text.size() && !reading.fault;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end + 1 - start);
    ++reading.line;
    if (reading.betweenRecords && !IsBlank(line)) {
      reading.recordLine = reading.line;
      reading.betweenRecords = false;
    }
    if (csv_parse(&parser, line.data(), line.size(), OnField, OnRecordEnd, &reading) !=
            line.size() &&
        !reading.fault)
      reading.fault = CsvFault{CsvProblem::Malformed, reading.line};
    start += line.size();
  }
  if (!reading.fault && csv_fini(&parser, OnField, OnRecordEnd, &reading) != 0 && !reading.fault)
    reading.fault = CsvFault{CsvProblem::Malformed, reading.recordLine};
  csv_free(&parser);
  if (reading.fault) return *reading.fault;
  return std::move(reading.records);
}

}  // namespace zarvent::inventory
