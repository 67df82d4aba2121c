#include "XlsxFile.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "CellText.h"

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

EncodedFile Failed(std::string reason) { return {{}, ExportError{std::move(reason)}}; }

// Fills and closes the workbook; the library writes only to a named file.
std::optional<ExportError> WriteWorkbook(const char* path, const Grid& grid,
                                         std::uint64_t rowCount) {
  lxw_workbook* workbook = workbook_new(path);
  if (!workbook) return ExportError{"the workbook could not be started"};
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  std::optional<ExportError> error;
  if (!sheet || worksheet_set_column(sheet, 0, 4, 20, nullptr) != LXW_NO_ERROR)
    error = ExportError{"the sheet could not be set up"};
  const std::uint64_t rows = std::min<std::uint64_t>(rowCount, grid.size());
  for (std::uint64_t r = 0; r < rows && !error; ++r) {
    for (std::size_t c = 0; c < grid[r].size() && !error; ++c) {
      if (grid[r][c].empty()) continue;
      if (r >= LXW_ROW_MAX || c >= LXW_COL_MAX) {
        error = ExportError{"a sheet holds 1048576 rows and 16384 columns"};
        break;
      }
      std::string text = EscapeLiteralEscapes(ValidCellText(grid[r][c]));
      lxw_error e = worksheet_write_string(sheet, static_cast<lxw_row_t>(r),
                                           static_cast<lxw_col_t>(c), text.c_str(), nullptr);
      if (e != LXW_NO_ERROR) error = ExportError{lxw_strerror(e)};
    }
  }
  lxw_error closed = workbook_close(workbook);  // frees the workbook in any case
  if (!error && closed != LXW_NO_ERROR) error = ExportError{lxw_strerror(closed)};
  return error;
}

}  // namespace

EncodedFile XlsxFileBytes(const Grid& grid, std::uint64_t rowCount) {
  gchar* path = nullptr;
  GError* gerror = nullptr;
  int fd = g_file_open_tmp("zarvent-export-XXXXXX.xlsx", &path, &gerror);
  if (fd < 0) {
    EncodedFile failed = Failed(gerror->message);
    g_error_free(gerror);
    return failed;
  }
  close(fd);
  EncodedFile result;
  result.error = WriteWorkbook(path, grid, rowCount);
  if (!result.error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad() || !bytes)
      result.error = ExportError{std::string(path) + ": could not be read back"};
    else
      result.bytes = std::move(bytes).str();
  }
  g_unlink(path);
  g_free(path);
  return result;
}

}  // namespace zarvent::exporting
