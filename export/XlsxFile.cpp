#include "XlsxFile.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "CellText.h"
#include "ExportSteps.h"
#include "InterruptCleanup.h"
#include "KernelRandom.h"
#include "OwnedFd.h"

namespace zarvent::exporting {
namespace {

// The library escapes control characters as _xHHHH_ but leaves such a
// sequence typed literally alone, which a reader would then turn into the
// character; the application's own escape for its underscore keeps it text.
std::string EscapeLiteralEscapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_' &&
        std::all_of(text.begin() + i + 2, text.begin() + i + 6,
                    [](char c) { return g_ascii_isxdigit(c); }))
      out += "_x005F";
    out += text[i];
  }
  return out;
}

EncodedFile ScratchFailed(const std::string& folder, int error) {
  ExportError failure{ExportError::Kind::ScratchFolder};
  failure.err = error;
  failure.scratch = folder;
  return {{}, std::move(failure)};
}

ExportError LibraryFailed(lxw_error code) {
  if (code == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
    return ExportError{ExportError::Kind::CellTooLong};
  ExportError failure{ExportError::Kind::WorkbookLibrary};
  failure.libraryCode = static_cast<int>(code);
  if (code == LXW_ERROR_MEMORY_MALLOC_FAILED) failure.err = ENOMEM;
  return failure;
}

// Fills and closes the workbook; the library writes only to a named file, and
// its own scratch files go to folder.
std::optional<ExportError> WriteWorkbook(const std::string& path, const std::string& folder,
                                         const Grid& grid, std::uint64_t rowCount) {
  lxw_workbook_options options{};
  std::string scratch = folder;
  options.tmpdir = scratch.data();
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  if (!workbook) return LibraryFailed(LXW_ERROR_CREATING_XLSX_FILE);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  std::optional<ExportError> error;
  if (!sheet || worksheet_set_column(sheet, 0, 4, 20, nullptr) != LXW_NO_ERROR)
    error = LibraryFailed(LXW_ERROR_MEMORY_MALLOC_FAILED);
  const std::uint64_t rows = std::min<std::uint64_t>(rowCount, grid.size());
  for (std::uint64_t r = 0; r < rows && !error; ++r) {
    for (std::size_t c = 0; c < grid[r].size() && !error; ++c) {
      if (grid[r][c].empty()) continue;
      if (r >= LXW_ROW_MAX || c >= LXW_COL_MAX) {
        error = ExportError{ExportError::Kind::TooLargeForXlsx};
        break;
      }
      std::string text = EscapeLiteralEscapes(ValidCellText(grid[r][c]));
      lxw_error e = worksheet_write_string(sheet, static_cast<lxw_row_t>(r),
                                           static_cast<lxw_col_t>(c), text.c_str(), nullptr);
      if (e != LXW_NO_ERROR) error = LibraryFailed(e);
    }
  }
  lxw_error closed = workbook_close(workbook);  // frees the workbook in any case
  if (!error && closed != LXW_NO_ERROR) error = LibraryFailed(closed);
  return error;
}

// The folder for temporary files: TMPDIR as every program reads it, read
// anew each time (glib keeps the first one it saw).
std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

// The workbook itself in memory, under a name only this process can open: the
// library writes to a named file, and a file with no other name cannot be
// left behind nor read by anyone else. Invalid where the system offers no
// memory file or no /proc; the workbook then goes to the scratch folder.
struct MemoryWorkbook {
  probe::OwnedFd fd;
  std::string path;
};
MemoryWorkbook OpenMemoryWorkbook() {
  MemoryWorkbook workbook{probe::OwnedFd(::memfd_create("zarvent-workbook", MFD_CLOEXEC)), {}};
  if (!workbook.fd.valid()) return workbook;
  workbook.path = "/proc/self/fd/" + std::to_string(workbook.fd.fd());
  if (::access(workbook.path.c_str(), W_OK) != 0) workbook.fd.reset();
  return workbook;
}

// The whole file behind fd, from its start.
std::optional<std::string> ReadWhole(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace

EncodedFile XlsxFileBytes(const Grid& grid, std::uint64_t rowCount) {
  // A folder made for this workbook alone (0700, a random name nobody could
  // guess or take first), so no other user can read what the library puts
  // there while the workbook is built, nor plant anything where it writes.
  // Its name is registered before it exists: a signal that ends the program
  // takes the folder and its content along.
  const std::string parent = TemporaryFolder();
  std::string folder;
  std::optional<InterruptCleanup> cleanup;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx",
                  static_cast<unsigned long long>(probe::KernelRandom()));
    folder = parent + "/zarvent-export-" + suffix;
    cleanup.emplace(AT_FDCWD, folder, InterruptCleanup::Kind::Folder);
    if (::mkdir(folder.c_str(), 0700) == 0) break;
    const int error = errno;
    cleanup.reset();  // the name may be someone else's
    if (error != EEXIST) return ScratchFailed(folder, error);
  }
  if (!cleanup) return ScratchFailed(folder, EEXIST);
  PassExportStep(ExportStep::ScratchFolderMade);

  MemoryWorkbook memory = OpenMemoryWorkbook();
  const std::string path = memory.fd.valid() ? memory.path : folder + "/workbook.xlsx";
  EncodedFile result;
  result.error = WriteWorkbook(path, folder, grid, rowCount);
  if (!result.error) {
    PassExportStep(ExportStep::WorkbookBuilt);
    probe::OwnedFd named;
    if (!memory.fd.valid()) named.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const int fd = memory.fd.valid() ? memory.fd.fd() : named.fd();
    std::optional<std::string> bytes;
    if (fd >= 0) bytes = ReadWhole(fd);
    if (bytes)
      result.bytes = std::move(*bytes);
    else
      result.error = ExportError{ExportError::Kind::ReadBack};
  }
  if (!memory.fd.valid()) ::unlink(path.c_str());
  ::rmdir(folder.c_str());
  return result;
}

}  // namespace zarvent::exporting
