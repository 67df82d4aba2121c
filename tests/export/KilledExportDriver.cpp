// One export of a large grid, for killed_export_test.sh to kill at some
// moment: export_kill_driver TARGET ROWS unnamed|named. "unnamed" exports as
// the programs do; "named" writes the same bytes through a named temporary
// file from the start, as on a file system without unnamed files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ExportFormat.h"
#include "ExportTexts.h"
#include "Exporter.h"
#include "SafeFileWrite.h"
#include "TextFile.h"
#include "XlsFile.h"
#include "XlsxFile.h"

namespace {

using namespace zarvent::exporting;

Grid RowsOfAScan(long rows) {
  Grid grid = {{"序号", "IP地址", "状态", "计算机名称", "Mac地址"}};
  for (long i = 0; i < rows; ++i)
    grid.push_back({std::to_string(i + 1),
                    "10.77." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256),
                    "连接成功", "HOST-" + std::to_string(i), "00-11-22-AA-BB-CC"});
  return grid;
}

EncodedFile Encoded(const Grid& grid, const std::string& target) {
  switch (ChooseExportFormat(target)) {
    case ExportFormat::Text:
      return TextFileBytes(grid);
    case ExportFormat::Xls:
      return XlsFileBytes(grid, grid.size());
    case ExportFormat::Xlsx:
      break;
  }
  return XlsxFileBytes(grid, grid.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s TARGET ROWS unnamed|named\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  const Grid grid = RowsOfAScan(std::strtol(argv[2], nullptr, 10));
  std::optional<ExportError> error;
  if (std::string(argv[3]) == "named") {
    EncodedFile file = Encoded(grid, target);
    error = file.error ? file.error : WriteFileSafely(target, file.bytes, TemporaryFile::Named);
  } else {
    error = ExportGrid(grid, target, grid.size()).error;
  }
  if (error) {
    std::fprintf(stderr, "%s\n", zarvent::texts::ExportErrorText(*error).c_str());
    return 1;
  }
  return 0;
}
