#include "XlsxFile.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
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

// Fills and closes the workbook; the library writes only to a named file, and
// its own scratch files go to folder as well.
std::optional<ExportError> WriteWorkbook(const std::string& path, const std::string& folder,
                                         const Grid& grid, std::uint64_t rowCount) {
  lxw_workbook_options options{};
  std::string scratch = folder;
  options.tmpdir = scratch.data();
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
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
  // A folder made for this workbook alone (mkdtemp: 0700, a name nobody
  // could guess or take first), so no other user can read the workbook while
  // it is built, nor plant anything where the library writes it.
  std::string folder = std::string(g_get_tmp_dir()) + "/zarvent-export-XXXXXX";
  if (!g_mkdtemp_full(folder.data(), 0700)) return Failed(folder + ": " + g_strerror(errno));
  const std::string path = folder + "/workbook.xlsx";
  EncodedFile result;
  result.error = WriteWorkbook(path, folder, grid, rowCount);
  if (!result.error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad() || !bytes)
      result.error = ExportError{path + ": could not be read back"};
    else
      result.bytes = std::move(bytes).str();
  }
  g_unlink(path.c_str());
  g_rmdir(folder.c_str());
  return result;
}

}  // namespace zarvent::exporting
