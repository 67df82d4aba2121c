#pragma once
// The command line of zarvent-scan.
#include <string>
#include <variant>
#include <vector>

#include "EchoProber.h"

namespace zarvent::cli {

struct CliOptions {
  std::string prefix, first, last;
  // As the window scans: a wait that fits real LANs (Wi-Fi clients, phones
  // in power save answer late) with one resend half-way through it.
  probe::EchoSettings echo{56, 1000, 64, 0, 1};
  std::string output;  // export file; empty: none
  bool help = false;
};

struct CliUsageError {
  std::string message;
};

std::variant<CliOptions, CliUsageError> ParseCliOptions(const std::vector<std::string>& args);
std::string CliHelpText();

}  // namespace zarvent::cli
