/*
 * Builds progress text that redraws in place: carriage return, content, then the ANSI erase to
 * line end.
 */
#include "ProgressLine.h"

namespace zarvent::cli {

std::string ProgressLine(int done, int total, int answered) {
  return "\r已检测 " + std::to_string(done) + "/" + std::to_string(total) + "  在线 " +
         std::to_string(answered) + "\033[K";
}

std::string ProgressLineClear() { return "\r\033[K"; }

}  // namespace zarvent::cli
