/*
 * Gives the export tests raw file access, throwaway folders, small tmpfs mounts and two workbook
 * readers. Both readers fill the same Sheet, with rows and columns counted from 0 and widths put
 * through one conversion, so one expectation serves either format. The .xls path takes cells from
 * freexl and then walks the raw record stream for widths; the .xlsx path parses the lines a Python
 * script prints. A failed mount or read is kept as text in error, which callers check first.
 */
#include "TestFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <freexl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zarvent::exporting::test {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing here brings out a failed write, such as on a full disk, which the stream's destructor
  // would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TempFolder::TempFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zarvent-export-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so path_ is set only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

SmallFileSystem::SmallFileSystem(const std::string& size) : size_(size) {
  if (geteuid() != 0) {
    error_ = "mounting a file system needs root";
    return;
  }
  std::string options = "size=" + size_ + ",mode=0755";
  if (mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    error_ = std::string("mount: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
  // Runs before folder_ is destroyed, so the folder is no longer a mount point when it is removed.
  // MNT_DETACH works even while a file on it is open.
  if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
}

bool SmallFileSystem::MakeReadOnly() {
  std::string options = "size=" + size_;
  // A remount sets the flags anew: MS_NOSUID and MS_NODEV would be dropped if not repeated.
  return mount("tmpfs", folder_.path().c_str(), "tmpfs",
               MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

void SmallFileSystem::Fill(const std::string& name) {
  int fd = open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create the filler");
  std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // Single bytes use up whatever room was too small for a whole block.
  std::string byte(1, 'x');
  while (write(fd, byte.data(), 1) > 0) {
  }
  close(fd);
}

// Takes the 5 pixels off and rounds to two decimals: 20.7109375 is 144.98 pixels, less 5 is
// 139.98, over 7 is 19.997, shown as 20.0.
double ShownWidth(double stored) { return std::trunc((stored * 7 - 5) / 7 * 100 + 0.5) / 100; }

namespace {

// Little-endian: bytes 09 08 give 0x0809. The caller must make sure that at + 1 is inside the
// string.
std::uint16_t U16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    static_cast<unsigned char>(s[at + 1]) << 8);
}

// The column widths of the first sheet, from its COLINFO records: freexl
// does not report them.
void ReadColumnWidths(const std::string& path, Sheet& sheet) {
  gsf_init();
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
  GsfInfile* container = input ? gsf_infile_msole_new(input, &error) : nullptr;
  GsfInput* workbook = container ? gsf_infile_child_by_name(container, "Workbook") : nullptr;
  std::string stream;
  if (workbook) {
    stream.resize(static_cast<std::size_t>(gsf_input_size(workbook)));
    // A failed read ends up as an empty stream and is reported like a missing one.
    if (!gsf_input_read(workbook, stream.size(), reinterpret_cast<guint8*>(stream.data())))
      stream.clear();
    g_object_unref(workbook);
  }
  if (container) g_object_unref(container);
  if (input) g_object_unref(input);
  if (error) g_error_free(error);
  if (stream.empty()) {
    sheet.error = "no Workbook stream";
    return;
  }
  // The first BOF opens the workbook's globals, the second the first sheet, so only records seen
  // at a count of 2 matter.
  int bofs = 0;
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    std::uint16_t type = U16(stream, at), size = U16(stream, at + 2);
    std::size_t data = at + 4;
    // A record that claims more bytes than are left ends the walk.
    if (data + size > stream.size()) break;
    if (type == 0x0809) ++bofs;
    if (bofs == 2 && type == 0x007D && size >= 6) {
      // First and last column are inclusive, the width in 1/256 of a character: 0, 4, 5302 sets
      // columns 0 to 4 to 20.0. An int counter still ends if the last column is 65535.
      for (int c = U16(stream, data); c <= U16(stream, data + 2); ++c)
        sheet.widths[c] = ShownWidth(U16(stream, data + 4) / 256.0);
    }
    if (bofs == 2 && type == 0x000A) break;
    at = data + size;
  }
}

}  // namespace

Sheet ReadXls(const std::string& path) {
  Sheet sheet;
  const void* handle = nullptr;
  int rc = freexl_open(path.c_str(), &handle);
  if (rc != FREEXL_OK) {
    sheet.error = "freexl_open: " + std::to_string(rc);
    if (handle) freexl_close(handle);
    return sheet;
  }
  unsigned int info = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_VERSION, &info) != FREEXL_OK || info != FREEXL_BIFF_VER_8)
    sheet.error = "not BIFF8";
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &info);
  sheet.sheets = static_cast<int>(info);
  unsigned int rows = 0;
  unsigned short columns = 0;
  // If selecting fails, the dimensions stay 0 and the loops below read nothing.
  if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
    sheet.error = "no first sheet";
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) {
        sheet.error = "cell unreadable";
        continue;
      }
      // Empty cells get no entry, as in the maps the tests build from a grid.
      if (value.type == FREEXL_CELL_NULL) continue;
      if (value.type != FREEXL_CELL_SST_TEXT && value.type != FREEXL_CELL_TEXT) {
        sheet.allText = false;
        continue;
      }
      // The text is copied while the handle is open, since freexl owns the memory it points to.
      sheet.cells[{static_cast<int>(r), c}] = value.value.text_value;
    }
  }
  freexl_close(handle);
  ReadColumnWidths(path, sheet);
  return sheet;
}

namespace {

// Two digits make one byte: "50432D41" gives "PC-A". An odd last digit is dropped.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace

Sheet ReadXlsx(const std::string& path) {
  Sheet sheet;
  // 2>&1 puts the script's error messages into the output, which becomes sheet.error when it exits
  // with a failure.
  std::string command =
      std::string(ZARVENT_PYTHON3) + " " + ZARVENT_READ_XLSX + " '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    sheet.error = "popen failed";
    return sheet;
  }
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  if (pclose(pipe) != 0) {
    sheet.error = output;
    return sheet;
  }
  std::istringstream lines(output);
  std::string kind;
  while (lines >> kind) {
    if (kind == "sheets") {
      lines >> sheet.sheets;
    } else if (kind == "width") {
      int column;
      double width;
      lines >> column >> width;
      sheet.widths[column - 1] = ShownWidth(width);
    } else if (kind == "cell") {
      int row, column;
      std::string type, hex;
      lines >> row >> column >> type;
      // The rest of the line is taken whole because the hex may be empty; >> would then run on
      // into the next line.
      std::getline(lines, hex);
      hex.erase(0, hex.find_first_not_of(' '));
      if (type != "s") sheet.allText = false;
      // The script counts from 1: "cell 2 4 s 50432D41" becomes "PC-A" at {1, 3}. Unlike in
      // ReadXls, a cell of another type is stored too.
      sheet.cells[{row - 1, column - 1}] = FromHex(hex);
    }
  }
  return sheet;
}

// Tests rely on this shape: three rows of five filled cells, 15 in all.
Grid SampleGrid() {
  return {{"序号", "IP地址", "状态", "计算机名称", "Mac地址"},
          {"1", "192.168.1.1", "连接成功", "PC-A", "00-11-22-AA-BB-CC"},
          {"2", "192.168.1.2", "网络断开", "无", "无"}};
}

}  // namespace zarvent::exporting::test
