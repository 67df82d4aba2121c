#pragma once
// Why an export failed, in words the window can show.
#include <optional>
#include <string>

namespace zarvent::exporting {

struct ExportError {
  std::string reason;  // the file name and the system's reason, where there is one
};

// A file's content made in memory, or why it could not be made.
struct EncodedFile {
  std::string bytes;
  std::optional<ExportError> error;
};

}  // namespace zarvent::exporting
