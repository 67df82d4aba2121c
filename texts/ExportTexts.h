#pragma once
// Why an export failed, in the same words in the window and on the command
// line: the file, then the reason.
#include <string>

#include "ExportError.h"

namespace zarvent::texts {

// "/home/u/r.txt：文件或文件夹不存在"; the reason alone when no file is named.
std::string ExportErrorText(const exporting::ExportError& error);

}  // namespace zarvent::texts
