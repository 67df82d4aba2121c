#pragma once
// What the about window types out, one piece per tick.
#include <string>
#include <string_view>
#include <vector>

namespace zarvent::about {

struct AboutContact {
  std::string_view mail;
  std::string_view web;  // with its scheme, e.g. "https://host"
  std::string_view messenger1;
  std::string_view messenger2;
};

// The pieces of the five about lines. Mostly one character per piece, so the
// text appears letter by letter; the "//" after the scheme and the six blanks
// between the messenger numbers appear at once, and the web address's last
// character brings its line break with it.
// Throws std::invalid_argument when the web address has no "scheme://".
std::vector<std::string> CutAboutText(const AboutContact& contact);

// CutAboutText of the settings in AboutSettings.h.
const std::vector<std::string>& AboutPieces();

}  // namespace zarvent::about
