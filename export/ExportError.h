#pragma once
// Why an export failed, as facts: the kind, the file, the system's errno
// where there is one. The edges word it (texts library, ExportTexts.h).
#include <optional>
#include <string>

namespace zarvent::exporting {

struct ExportError {
  enum class Kind {
    System,           // a system call on the file failed: err says why
    ForeignLink,      // a symbolic link on the way belongs to another user
    NotFileOrDevice,  // a pipe, a socket, a folder or a block device is there
    TooLargeForXls,   // past the 65536 rows and 256 columns of an Excel 97-2003 sheet
    TooLargeForXlsx,  // past the 1048576 rows and 16384 columns of a sheet
    CellTooLong,      // a cell holds at most 32767 characters
    Encoding,         // the text could not be put in GB18030
    ScratchFolder,    // the workbook's own temporary folder (scratch): err says why
    WorkbookLibrary,  // the workbook library failed: libraryCode is its error number
    CompoundFile,     // the Excel 97-2003 container could not be built
    ReadBack,         // the finished workbook could not be read back
  };
  Kind kind = Kind::System;
  std::string path;     // the file asked for; empty until the export names it
  int err = 0;          // errno; 0: none
  std::string scratch;  // ScratchFolder: the folder
  int libraryCode = 0;  // WorkbookLibrary: the library's error number
};

// A content made in memory, or why it could not be made.
struct EncodedFile {
  std::string bytes;
  std::optional<ExportError> error;
};

}  // namespace zarvent::exporting
