#pragma once
// Times in the outputs: ISO 8601 in UTC, to the second.
#include <cstdint>
#include <string>

namespace zarvent::cli {

// "2026-12-16T07:40:00Z" for Unix seconds.
std::string IsoUtc(std::int64_t unixSeconds);

}  // namespace zarvent::cli
