/*
 * Turns one FieldValue into a CSV field, plain text or JSON, with one visitor per output. CSV and
 * plain text flatten each value to a string, while JSON keeps nulls, booleans, numbers and arrays
 * as such. The table templates in the header call these for each field of a record.
 */
#include "FieldTable.h"

#include <cmath>

#include "ResultFormat.h"

namespace zarvent::cli {
namespace {

// Inherits the call operators of all the lambdas given, so std::visit picks one by the type held.
// An alternative of FieldValue that no lambda accepts does not compile.
template <typename... Each>
struct Overloaded : Each... {
  using Each::operator()...;
};
// Debian 12's clang deduces no aggregate's arguments by itself.
template <typename... Each>
Overloaded(Each...) -> Overloaded<Each...>;

std::string Joined(const TextList& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : " ") + text;
  return joined;
}

// The time in milliseconds to the microsecond, as RttText writes it; JSON's
// shortest form of that number has at most three decimals.
nlohmann::ordered_json MillisecondsNumber(std::optional<double> ms) {
  if (!ms || !std::isfinite(*ms)) return nullptr;
  // Past 2^53 / 1000 there are no decimals left to round.
  if (std::fabs(*ms) >= 9e12) return *ms;
  // 1.23456 becomes 1234.56, rounds to 1235 and gives 1.235. A tiny negative such as -0.0002
  // rounds to minus zero, which the next line replaces.
  const double rounded = std::round(*ms * 1000) / 1000;
  return rounded == 0 ? 0.0 : rounded;  // no "-0.0"
}

}  // namespace

std::string CsvFieldOf(const FieldValue& value) {
  return std::visit(Overloaded{[](const std::string& text) { return CsvField(text); },
                               [](const TextOrNull& text) { return CsvField(text.text); },
                               [](bool flag) { return CsvField(flag ? "true" : "false"); },
                               [](const Milliseconds& time) { return CsvField(RttText(time.ms)); },
                               [](const TextList& texts) { return CsvField(Joined(texts)); }},
                    value);
}

// Must give the same texts as CsvFieldOf before quoting, so a change to one visitor belongs in the
// other too.
std::string TextOf(const FieldValue& value) {
  return std::visit(Overloaded{[](const std::string& text) { return text; },
                               [](const TextOrNull& text) { return text.text; },
                               [](bool flag) { return std::string(flag ? "true" : "false"); },
                               [](const Milliseconds& time) { return RttText(time.ms); },
                               [](const TextList& texts) { return Joined(texts); }},
                    value);
}

// Texts pass through ValidUtf8 because nlohmann's dump throws by default on malformed UTF-8.
nlohmann::ordered_json JsonValue(const FieldValue& value) {
  return std::visit(
      Overloaded{[](const std::string& text) { return nlohmann::ordered_json(ValidUtf8(text)); },
                 [](const TextOrNull& text) {
                   return text.text.empty() ? nlohmann::ordered_json()
                                            : nlohmann::ordered_json(ValidUtf8(text.text));
                 },
                 [](bool flag) { return nlohmann::ordered_json(flag); },
                 [](const Milliseconds& time) { return MillisecondsNumber(time.ms); },
                 [](const TextList& texts) {
                   // Made an array explicitly, so that an empty list is written as [] and not as
                   // null.
                   nlohmann::ordered_json array = nlohmann::ordered_json::array();
                   for (const std::string& text : texts) array.push_back(ValidUtf8(text));
                   return array;
                 }},
      value);
}

}  // namespace zarvent::cli
