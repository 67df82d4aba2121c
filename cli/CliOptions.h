#pragma once
// The command line of zarvent-scan.
#include <string>
#include <variant>
#include <vector>

#include "EchoProber.h"

namespace zarvent::cli {

struct CliOptions {
  std::string prefix, first, last;
  probe::EchoSettings echo;  // the window's settings unless told otherwise
  std::string output;        // export file; empty: none
  bool help = false;
};

struct CliUsageError {
  std::string message;
};

std::variant<CliOptions, CliUsageError> ParseCliOptions(const std::vector<std::string>& args);
std::string CliHelpText();

}  // namespace zarvent::cli
