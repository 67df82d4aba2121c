#pragma once
// zarvent-scan's bash completion, made from its table of options: the
// package installs what this returns, so the completion knows every option.
#include <string>

namespace zarvent::cli {

// A bash-completion script (for /usr/share/bash-completion/completions)
// that defines _zarvent_scan and completes zarvent-scan with it: the options
// after "-", an option's words (--format), file names for a file argument,
// nothing for other arguments and targets.
std::string BashCompletionScript();

}  // namespace zarvent::cli
