#pragma once
// A MAC address typed on the command line.
#include <optional>
#include <string_view>

#include "MacAddress.h"

namespace zarvent::cli {

// Six pairs of hexadecimal digits, either case, separated all by '-' (as the
// outputs write them) or all by ':'; nothing unless a single host can hold
// it (not all zero, not a group address).
std::optional<probe::MacAddress> ParseMacArgument(std::string_view text);

}  // namespace zarvent::cli
