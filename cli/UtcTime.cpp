/*
 * Formats Unix seconds as UTC text through gmtime_r and strftime, giving empty text if gmtime_r
 * fails.
 */
#include "UtcTime.h"

#include <ctime>

namespace zarvent::cli {

std::string IsoUtc(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  if (!gmtime_r(&t, &utc)) return {};
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace zarvent::cli
