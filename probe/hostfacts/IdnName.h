#pragma once
// Internationalised host names for display: "xn--" labels (punycode, RFC 3492)
// shown in their own script.
#include <string>
#include <string_view>

namespace zarvent::probe {

// name with every label that starts with "xn--" (any case) decoded to UTF-8,
// whatever the process locale. A label that is not valid IDNA (bad punycode,
// or a result that does not encode back to the same label) stays as received;
// all other labels are unchanged.
std::string DecodeIdnName(std::string_view name);

}  // namespace zarvent::probe
