#pragma once
// The one-line progress a scan of many addresses shows on stderr. Pure text;
// the caller writes it only when stderr is a terminal.
#include <string>

namespace zarvent::cli {

// "\r已检测 120/4096  在线 7\033[K": back to the line start, the counts, and
// the rest of the line cleared so a shorter line leaves no tail.
std::string ProgressLine(int done, int total, int answered);

// Clears the progress line before the results are printed.
std::string ProgressLineClear();

}  // namespace zarvent::cli
