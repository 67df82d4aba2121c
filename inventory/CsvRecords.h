#pragma once
// The records of a CSV file (RFC 4180: quoted fields may hold commas,
// quotes and line ends), read by libcsv, with the line each record starts
// on, for a report a user can find the place by.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarvent::inventory {

struct CsvRecord {
  std::size_t line = 0;  // 1-based line of the file the record starts on
  std::vector<std::string> fields;
};

struct CsvBounds {
  std::size_t maxRecords = 0;     // the header counts
  std::size_t maxFieldBytes = 0;  // one field, as read
};

enum class CsvProblem {
  Malformed,       // a quote where none may be, or a quoted field never closed
  TooManyRecords,  // past maxRecords
  FieldTooLong,    // a field past maxFieldBytes
};

struct CsvFault {
  CsvProblem problem;
  std::size_t line = 0;  // where it was found
};

// The records of text, empty lines left out, spaces around an unquoted
// field trimmed; the first fault otherwise.
std::variant<std::vector<CsvRecord>, CsvFault> ReadCsv(std::string_view text, CsvBounds bounds);

}  // namespace zarvent::inventory
