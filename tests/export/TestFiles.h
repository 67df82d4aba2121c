#pragma once
// Files, folders and small file systems for the export tests.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ExportGrid.h"

namespace zarvent::exporting::test {

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& path);

// A fresh folder, removed with its content at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A tmpfs of the given size mounted on a fresh folder, unmounted at the end.
// Needs root; error() tells why it could not be mounted.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& size);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  const std::string& error() const { return error_; }
  const std::string& path() const { return folder_.path(); }
  std::string operator/(const std::string& name) const { return folder_ / name; }
  bool MakeReadOnly();
  // Writes a file until the file system has no room left.
  void Fill(const std::string& name);

 private:
  std::string size_;
  TempFolder folder_;
  bool mounted_ = false;
  std::string error_;
};

// The first sheet of a workbook as an independent reader sees it: texts by
// (row, column) from 0, column widths by column from 0 as the application
// shows them, and whether every cell is a text cell.
struct Sheet {
  std::map<std::pair<int, int>, std::string> cells;
  std::map<int, double> widths;
  bool allText = true;
  int sheets = 0;
  std::string error;  // set when the file could not be read
};
Sheet ReadXls(const std::string& path);
Sheet ReadXlsx(const std::string& path);

// The width the application shows for a stored width in characters that
// includes its 5 pixels of padding (7-pixel digits).
double ShownWidth(double stored);

// A header row, a host that answered and one that did not.
Grid SampleGrid();

}  // namespace zarvent::exporting::test
