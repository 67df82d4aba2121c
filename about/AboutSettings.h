#pragma once
// The maker's contact details shown in the about text. The web address is written
// with its scheme.
#include <string_view>

namespace zarvent::about {

inline constexpr std::string_view kContactMail = "support@zarvent.example";
inline constexpr std::string_view kWebAddress = "https://www.zarvent.example";
inline constexpr std::string_view kMessengerNumber1 = "800012345";
inline constexpr std::string_view kMessengerNumber2 = "800067890";

}  // namespace zarvent::about
