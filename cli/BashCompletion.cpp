/*
 * Builds the bash script as text from CliOptionTable. BashCompletionScript first gathers branches
 * of a case on the previous word: one for each option with a fixed word list, then up to three
 * shared ones for file arguments, arguments with nothing to offer and options that end the command
 * line. Each branch returns, so the option names further down the script are offered only when the
 * previous word matched no branch.
 */
#include "BashCompletion.h"

#include <functional>
#include <vector>

#include "OptionTable.h"

namespace zarvent::cli {
namespace {

// "--output | -o": the option's names as one pattern of a case.
std::string Names(const OptionSpec& option) {
  std::string names = option.name;
  if (option.shortName) names += std::string(" | ") + option.shortName;
  return names;
}

// The names of the options that match, joined into one pattern of a case.
std::string NamesOf(const std::function<bool(const OptionSpec&)>& matches) {
  std::string names;
  for (const OptionSpec& option : CliOptionTable())
    if (matches(option)) names += (names.empty() ? "" : " | ") + Names(option);
  return names;
}

// Words of a compgen -W list, wrapped so that no line of the script gets long.
std::string WordList(const std::vector<std::string>& words, const std::string& indent) {
  constexpr std::size_t kWidth = 72;
  std::string list, line;
  for (const std::string& word : words) {
    // The width counts the indent, the line so far, a space and the new word: with an indent of
    // 16, a line takes 56 characters of words. A longer word still gets a line of its own, since
    // an empty line is never broken.
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kWidth) {
      list += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return list + line;
}

std::string CaseOf(const std::string& names, const std::string& body) {
  return "        " + names + ")\n" + body + "            return\n            ;;\n";
}

}  // namespace

std::string BashCompletionScript() {
  std::string cases;
  for (const OptionSpec& option : CliOptionTable()) {
    if (option.completion == ArgumentCompletion::Words) {
      std::vector<std::string> words;
      for (std::string_view word : option.words()) words.emplace_back(word);
      cases += CaseOf(Names(option), "            COMPREPLY=($(compgen -W '" +
                                         WordList(words, "                ") + "' -- \"$cur\"))\n");
    }
  }
  // A case branch with an empty pattern is a syntax error in bash, so the shared branches are
  // written only when some option matches.
  if (std::string files =
          NamesOf([](const OptionSpec& o) { return o.completion == ArgumentCompletion::File; });
      !files.empty())
    cases += CaseOf(files, "            _filedir\n");
  // This branch offers nothing but is still needed: its return keeps option names from being
  // offered as the argument.
  if (std::string nothing =
          NamesOf([](const OptionSpec& o) { return o.completion == ArgumentCompletion::Nothing; });
      !nothing.empty())
    cases += CaseOf(nothing, "            # a number, a MAC or an address: nothing to offer\n");
  if (std::string last = NamesOf([](const OptionSpec& o) { return o.endsCommandLine; });
      !last.empty())
    cases += CaseOf(last, "            # nothing else is looked at\n");

  std::vector<std::string> options;
  for (const OptionSpec& option : CliOptionTable()) {
    options.emplace_back(option.name);
    if (option.shortName) options.emplace_back(option.shortName);
  }
  // With -s, _init_completion splits "--name=value" at the equals sign and sets split, so the case
  // finds the name in prev; "$split && return" then stops for names without a branch.
  return "# bash completion for zarvent-scan                         -*- shell-script -*-\n"
         "# Made from zarvent-scan's table of options when it is built.\n"
         "\n"
         "_zarvent_scan()\n"
         "{\n"
         "    local cur prev words cword split\n"
         "    _init_completion -s || return\n"
         "\n"
         "    case $prev in\n" +
         cases +
         "    esac\n"
         "    $split && return\n"
         "\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W '" +
         WordList(options, "            ") +
         "' -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    # Targets (addresses, ranges, CIDR blocks): nothing to offer.\n"
         "} &&\n"
         "    complete -F _zarvent_scan zarvent-scan\n"
         "\n"
         "# ex: filetype=sh\n";
}

}  // namespace zarvent::cli
