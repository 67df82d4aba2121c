#pragma once
// zarvent-scan's options as one table: the parser, --help and the bash
// completion are all made from it, and a test holds the manual pages and
// the README to it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CliOptions.h"

namespace zarvent::cli {

// What bash offers for an option's argument.
enum class ArgumentCompletion {
  NoArgument,  // a flag
  Words,       // one of the option's words
  File,        // a file name
  Nothing,     // a number, a MAC, an address: nothing to offer
};

// The block of --help an option is listed in.
enum class HelpBlock { Scan, Inventory };

struct OptionSpec {
  const char* name;       // "--timeout"; with an argument also "--timeout=VALUE"
  const char* shortName;  // "-o", or nullptr; its argument is always the next one
  const char* argument;   // the argument's name in --help ("MS"); nullptr for a flag
  // What the message says is missing when the argument is: "数值".
  const char* missing;
  // --help's text, lines separated by '\n', beside the option and under it.
  const char* help;
  HelpBlock block;
  ArgumentCompletion completion;
  // The option's effect on the options; value is its argument (empty for
  // a flag). A message for the user when the argument is refused.
  std::optional<std::string> (*apply)(CliOptions& options, std::string_view name,
                                      const std::string& value);
  // The words an argument may be (ArgumentCompletion::Words).
  std::vector<std::string_view> (*words)() = nullptr;
  // --help: the rest of the command line is not looked at.
  bool endsCommandLine = false;
};

std::span<const OptionSpec> CliOptionTable();

// The option named exactly so, long or short; nullptr for none.
const OptionSpec* FindOption(std::string_view name);

}  // namespace zarvent::cli
