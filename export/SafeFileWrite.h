#pragma once
// Writes a whole file or nothing, and only where the user meant it to go.
//
// The path is resolved here, one name at a time, and a symbolic link on the
// way is followed only when it belongs to the user (the effective user) or to
// root: a link someone else planted, in a shared folder or anywhere, cannot
// send the export onto a file of the user's. The target must then be a
// regular file, or missing, or a character device (/dev/stdout, /dev/null):
// a pipe, a socket, a folder or a block device is refused and nothing is
// written, so a planted FIFO can neither read the export nor hang it.
//
// A regular file gets the content through a temporary file in the target's
// folder that replaces the target only once it is completely written, flushed
// to the disk and closed; on any failure the temporary file is removed and an
// existing target stays exactly as it was. Where the file system offers it the
// temporary file has no name until it is complete, so nothing can leave it
// behind; a name it needs for a moment (to replace a target, or where there
// is no unnamed file) is removed should SIGINT, SIGTERM or SIGHUP end the
// program first (InterruptCleanup). Only SIGKILL (or a power cut) leaves that
// name, .zarvent-export-<16 hex digits>.tmp beside the target: for the two
// system calls between naming a complete unnamed file and renaming it over the
// target, or for the whole write where the file system has no unnamed files
// (Linux has no call that puts an unnamed file over an existing name). A
// character device is written in place, as a device node must never be
// replaced.
#include <optional>
#include <string>
#include <string_view>

#include "ExportError.h"

namespace zarvent::exporting {

// Where the content waits until it is complete.
enum class TemporaryFile {
  Unnamed,  // without a name (O_TMPFILE) where the file system offers it, else Named
  Named,    // under a random name beside the target
};

// No value: written. A replaced file keeps its permissions and, where the
// system allows, its owner; a symbolic link stays and its file is replaced.
// A file the user may not write is not replaced.
std::optional<ExportError> WriteFileSafely(const std::string& path, std::string_view bytes,
                                           TemporaryFile how = TemporaryFile::Unnamed);

}  // namespace zarvent::exporting
