#include "XlsxFile.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

ExportError ScratchFailed(const std::string& folder, int error) {
  ExportError failure{ExportError::Kind::ScratchFolder};
  failure.err = error;
  failure.scratch = folder;
  return failure;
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
// gives folder to lxw_tmpfile (below) for the workbook's parts.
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
// memory file or no /proc; the workbook then goes to a scratch folder.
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

// Without /proc the library needs a real name for the workbook: a folder
// made for this workbook alone (0700, a random name nobody could guess or
// take first) in parent, so no other user can read it or plant anything
// where it is written. Its name is registered before it exists: a signal
// that ends the program takes the folder and its content along; SIGKILL
// leaves it.
struct ScratchFolder {
  std::string path;
  std::optional<InterruptCleanup> cleanup;
  std::optional<ExportError> error;
};
void MakeScratchFolder(const std::string& parent, ScratchFolder& scratch) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx",
                  static_cast<unsigned long long>(probe::KernelRandom()));
    scratch.path = parent + "/zarvent-export-" + suffix;
    scratch.cleanup.emplace(AT_FDCWD, scratch.path, InterruptCleanup::Kind::Folder);
    if (::mkdir(scratch.path.c_str(), 0700) == 0) {
      PassExportStep(ExportStep::ScratchFolderMade);
      return;
    }
    const int error = errno;
    scratch.cleanup.reset();  // the name may be someone else's
    if (error != EEXIST) {
      scratch.error = ScratchFailed(scratch.path, error);
      return;
    }
  }
  scratch.error = ScratchFailed(scratch.path, EEXIST);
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

// A file without a name for one part of a workbook, in folder where its file
// system offers that (O_TMPFILE), else in memory; -1 with errno if neither.
int OpenUnnamedPart(const char* folder) {
  if (folder && folder[0] == '/') {
    const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
  return ::memfd_create("zarvent-workbook-part", MFD_CLOEXEC);
}

// The library does not look at what its writes to a part return: a full
// TMPDIR would give a workbook with cut parts and no error. Each part's
// stream therefore keeps the first failure of its thread here (the library
// builds a workbook on the thread that closes it), and the build fails on it.
thread_local int partFailure = 0;

void NotePartFailure(int error) {
  if (partFailure == 0) partFailure = error;
}

ssize_t ReadPart(void* cookie, char* buffer, std::size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    NotePartFailure(errno);
    return -1;
  }
}

ssize_t WritePart(void* cookie, const char* buffer, std::size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      NotePartFailure(n < 0 ? errno : ENOSPC);
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int SeekPart(void* cookie, off64_t* position, int whence) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
  const off64_t reached = ::lseek64(fd, *position, whence);
  if (reached < 0) {
    NotePartFailure(errno);
    return -1;
  }
  *position = reached;
  return 0;
}

int ClosePart(void* cookie) {
  return ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)));
}

FILE* OpenPartStream(int fd) {
  const cookie_io_functions_t functions{ReadPart, WritePart, SeekPart, ClosePart};
  return ::fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "w+", functions);
}

}  // namespace

EncodedFile XlsxFileBytes(const Grid& grid, std::uint64_t rowCount) {
  const std::string parent = TemporaryFolder();
  MemoryWorkbook memory = OpenMemoryWorkbook();
  ScratchFolder scratch;
  if (!memory.fd.valid()) {
    MakeScratchFolder(parent, scratch);
    if (scratch.error) return {{}, std::move(scratch.error)};
  }
  const std::string path = memory.fd.valid() ? memory.path : scratch.path + "/workbook.xlsx";
  EncodedFile result;
  partFailure = 0;
  result.error = WriteWorkbook(path, parent, grid, rowCount);
  // The system's reason, where a part had one, says more than the library's
  // number (which it does not give at all for a failed write).
  if (partFailure != 0 &&
      (!result.error ||
       (result.error->kind == ExportError::Kind::WorkbookLibrary && result.error->err == 0))) {
    ExportError failure{ExportError::Kind::WorkbookLibrary};
    failure.err = partFailure;
    result.error = failure;
  }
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
  if (!memory.fd.valid()) {
    ::unlink(path.c_str());
    ::rmdir(scratch.path.c_str());
  }
  return result;
}

}  // namespace zarvent::exporting

// The library keeps every part of a workbook (the sheet, the shared strings,
// the styles...) in a file of its own while it builds the zip, made by this
// function: its own makes a named file in tmpdir and removes the name a moment
// later, and a SIGKILL in that moment leaves the file behind. The library
// calls it through its symbol table, so this definition, exported from the
// program, takes its place: each part is a file that never has a name, whose
// failures the build sees.
extern "C" FILE* lxw_tmpfile(char* tmpdir) {
  const int fd = zarvent::exporting::OpenUnnamedPart(tmpdir);
  if (fd < 0) {
    zarvent::exporting::NotePartFailure(errno);
    return nullptr;
  }
  FILE* file = zarvent::exporting::OpenPartStream(fd);
  if (!file) {
    const int error = errno;
    ::close(fd);
    zarvent::exporting::NotePartFailure(error);
    errno = error;
    return nullptr;
  }
  zarvent::exporting::PassExportStep(zarvent::exporting::ExportStep::WorkbookPartOpened);
  return file;
}
