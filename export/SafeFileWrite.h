#pragma once
// Writes a whole file or nothing. The content goes to a temporary file in the
// target's folder that replaces the target only once it is completely
// written, flushed to the disk and closed; on any failure the temporary file
// is removed and an existing target stays exactly as it was. A target that
// exists but is not a regular file (a device, a pipe) is written in place, as
// a device node must never be replaced.
#include <optional>
#include <string>
#include <string_view>

#include "ExportError.h"

namespace zarvent::exporting {

// No value: written. A replaced file keeps its permissions and, where the
// system allows, its owner; a symbolic link stays and its file is replaced.
// A file the user may not write is not replaced.
std::optional<ExportError> WriteFileSafely(const std::string& path, std::string_view bytes);

}  // namespace zarvent::exporting
