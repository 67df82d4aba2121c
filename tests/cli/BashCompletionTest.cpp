/*
 * Checks the bash completion script by running it in a real bash and comparing what it offers with
 * what the option table calls for. The first test turns the table into a list of typed lines with
 * their expected answers, and Complete() feeds them all to a single bash process, which prints one
 * line for each. Answers are matched to cases by position alone, so the number of lines has to be
 * right before any is compared. The second test needs no shell: it checks the spelling of the
 * table's names and words.
 */
#include "BashCompletion.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "OptionTable.h"

using namespace zarvent::cli;

namespace {

constexpr char kFramework[] = "/usr/share/bash-completion/bash_completion";

// The answer is compared as one string, so the order of the words matters too; an empty one means
// that nothing may be offered.
struct Case {
  std::string line;      // what is typed, the cursor at its end
  std::string expected;  // COMPREPLY, words separated by spaces
};

// What bash offers after each line, in a folder holding the file
// hosts.xlsx, as bash-completion runs the script.
std::vector<std::string> Complete(const std::vector<Case>& cases) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zarvent-completion-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "completion") << BashCompletionScript();
  std::ofstream(dir / "hosts.xlsx") << "";
  {
    // The block closes the file, and so flushes it, before bash reads it.
    std::ofstream lines(dir / "lines");
    for (const Case& c : cases) lines << c.line << "\n";
  }
  // Single quotes keep the shell started by popen() from expanding $line and the rest, so the
  // script itself can't contain one. "read -ra" drops the empty word after a trailing blank, so it
  // is added back: "zarvent-scan -" gives COMP_CWORD 1, and with a finished option and a blank it
  // is 2, an empty word. Errors go to the same pipe, where their extra lines upset the count and
  // show up in the failure message.
  const std::string command = "cd '" + dir.string() + "' && bash -c 'source " + kFramework +
                              "\n"
                              "source ./completion\n"
                              "while IFS= read -r line; do\n"
                              "  COMP_LINE=$line COMP_POINT=${#line}\n"
                              "  read -ra COMP_WORDS <<<\"$line\"\n"
                              "  [[ $line == *\" \" ]] && COMP_WORDS+=(\"\")\n"
                              "  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                              "  COMPREPLY=()\n"
                              "  _zarvent_scan\n"
                              "  echo \"${COMPREPLY[*]}\"\n"
                              "done <lines' 2>&1";
  std::vector<std::string> offered;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return offered;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line = buffer;
    // A case with no offers still prints a bare newline, which becomes "" here and keeps later
    // answers in step with their cases.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    offered.push_back(line);
  }
  pclose(pipe);
  std::filesystem::remove_all(dir);
  return offered;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

}  // namespace

// Every option of the table, by what its argument is: the option itself
// after its first letters, its words, file names, nothing; and after a flag,
// the options again.
TEST(BashCompletionTest, EveryOptionAsItsTableSays) {
  if (access(kFramework, R_OK) != 0) GTEST_SKIP() << kFramework << " is missing (bash-completion)";
  std::vector<Case> cases;
  std::vector<std::string> all;
  for (const OptionSpec& option : CliOptionTable()) {
    // Long name, then short name, in table order: the script has to offer them in just this order.
    all.emplace_back(option.name);
    if (option.shortName) all.emplace_back(option.shortName);
  }
  cases.push_back({"zarvent-scan -", Joined(all)});
  // Written out by hand, so a new option that starts with "--no-" has to be added here.
  cases.push_back({"zarvent-scan --no-", "--no-names --no-record"});
  cases.push_back({"zarvent-scan 10.1.2.", ""});  // targets: nothing to offer
  for (const OptionSpec& option : CliOptionTable()) {
    const std::string name = option.name;
    cases.push_back({"zarvent-scan 10.0.0.1 " + name, name});
    std::vector<std::string> spellings = {name};
    if (option.shortName) spellings.emplace_back(option.shortName);
    for (const std::string& spelling : spellings) {
      const std::string typed = "zarvent-scan " + spelling + " ";
      switch (option.completion) {
        case ArgumentCompletion::Words: {
          std::vector<std::string> words;
          // words is called unchecked and words.back() is used below, so an option of this kind
          // must have at least one word.
          for (std::string_view word : option.words()) words.emplace_back(word);
          cases.push_back({typed, Joined(words)});
          // One letter has to single out the last word, so no other word of the option may start
          // with it.
          cases.push_back({typed + words.back().substr(0, 1), words.back()});
          // Only the long name is tried with "=".
          if (spelling == name)
            cases.push_back(
                {"zarvent-scan " + name + "=" + words.back().substr(0, 1), words.back()});
          break;
        }
        case ArgumentCompletion::File:
          // Of the files Complete() puts in its folder, only hosts.xlsx starts this way.
          cases.push_back({typed + "hosts.x", "hosts.xlsx"});
          if (spelling == name)
            cases.push_back({"zarvent-scan " + name + "=hosts.x", "hosts.xlsx"});
          break;
        case ArgumentCompletion::Nothing:
          cases.push_back({typed, ""});
          // Here "-" begins the option's argument, so the list of options must not appear.
          cases.push_back({typed + "-", ""});
          break;
        case ArgumentCompletion::NoArgument:
          cases.push_back({typed + "--ali", option.endsCommandLine ? "" : "--alive"});
          break;
      }
    }
  }
  const std::vector<std::string> offered = Complete(cases);
  // Stops the test on a mismatch, since the loop below indexes offered by the number of cases.
  ASSERT_EQ(offered.size(), cases.size()) << Joined(offered);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(offered[i], cases[i].expected) << "'" << cases[i].line << "'";
}

// The script's words go into a shell: the table's names and words hold
// nothing a shell would read as more than a word.
TEST(BashCompletionTest, NamesAndWordsArePlainWords) {
  // regex_match() has to cover the whole string, so a blank, a quote or a "$" anywhere in a name
  // fails.
  const std::regex plain("-{1,2}[a-z][a-z0-9-]*");
  for (const OptionSpec& option : CliOptionTable()) {
    EXPECT_TRUE(std::regex_match(option.name, plain)) << option.name;
    if (option.shortName) {
      EXPECT_TRUE(std::regex_match(option.shortName, std::regex("-[A-Za-z]"))) << option.shortName;
    }
    // words can be unset for options that have no fixed words, so it is tested before the call.
    if (option.words) {
      for (std::string_view word : option.words())
        EXPECT_TRUE(std::regex_match(std::string(word), std::regex("[a-z0-9]+"))) << word;
    }
  }
}
