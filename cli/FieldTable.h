#pragma once
// The fields scripts get for one kind of record, as a table: each row the
// field's key (the CSV header's and the JSON member's) and a function from
// the record to its value. The CSV header, the CSV rows and the JSON objects
// are all made from the one table, so a field is added, renamed or moved in
// one place and every output follows.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarvent::cli {

// A text that JSON writes as null when it is empty; CSV leaves it empty.
struct TextOrNull {
  std::string text;
};
// A time in milliseconds: three decimals in CSV, a number in JSON; empty
// and null without one.
struct Milliseconds {
  std::optional<double> ms;
};
// A list of texts of the record (the value is used before the record
// changes): separated by spaces in CSV, an array in JSON.
using TextList = std::span<const std::string>;

// One field's value; texts may hold any bytes (they come from the network)
// and are made well-formed UTF-8 on the way out.
using FieldValue = std::variant<std::string, TextOrNull, bool, Milliseconds, TextList>;

template <typename Record>
struct Field {
  const char* key;
  FieldValue (*value)(const Record&);
};

template <typename Record>
using FieldTable = std::span<const Field<Record>>;

// The value as one CSV field: its text, quoted where it must be.
std::string CsvFieldOf(const FieldValue& value);
// The value's text as a CSV field holds it, unquoted (a spreadsheet cell).
std::string TextOf(const FieldValue& value);
// The value as a JSON value.
nlohmann::ordered_json JsonValue(const FieldValue& value);

template <typename Record>
std::vector<std::string_view> FieldKeys(FieldTable<Record> fields) {
  std::vector<std::string_view> keys;
  for (const Field<Record>& field : fields) keys.push_back(field.key);
  return keys;
}

// The keys separated by commas, and CRLF.
template <typename Record>
std::string CsvHeaderOf(FieldTable<Record> fields) {
  std::string line;
  for (const Field<Record>& field : fields)
    line += (&field == &fields.front() ? "" : ",") + std::string(field.key);
  return line + "\r\n";
}

// One record's fields separated by commas, and CRLF.
template <typename Record>
std::string CsvLineOf(FieldTable<Record> fields, const Record& record) {
  std::string line;
  for (const Field<Record>& field : fields) {
    if (&field != &fields.front()) line += ',';
    line += CsvFieldOf(field.value(record));
  }
  return line + "\r\n";
}

// The records as rows of texts, the keys above them: what an export writes.
template <typename Record>
std::vector<std::vector<std::string>> GridOf(FieldTable<Record> fields,
                                             const std::vector<Record>& records) {
  std::vector<std::vector<std::string>> grid;
  grid.reserve(records.size() + 1);
  const std::vector<std::string_view> keys = FieldKeys(fields);
  grid.emplace_back(keys.begin(), keys.end());
  for (const Record& record : records) {
    std::vector<std::string>& row = grid.emplace_back();
    for (const Field<Record>& field : fields) row.push_back(TextOf(field.value(record)));
  }
  return grid;
}

// One record as a JSON object, its members in the table's order.
template <typename Record>
nlohmann::ordered_json JsonObjectOf(FieldTable<Record> fields, const Record& record) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Field<Record>& field : fields) object[field.key] = JsonValue(field.value(record));
  return object;
}

}  // namespace zarvent::cli
