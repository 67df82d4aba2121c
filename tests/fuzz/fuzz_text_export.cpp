// Names from the network are any bytes, "|" and line breaks included: the
// text file must still hold exactly one line per row and one "|" per cell.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <glib.h>

#include "TextFile.h"

using namespace zarvent::exporting;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Cells separated by the byte pair 01 02, five to a row.
  std::string all(reinterpret_cast<const char*>(data), size);
  Grid grid{{"序号", "IP地址", "状态", "计算机名称", "Mac地址"}};
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    size_t sep = all.find("\x01\x02", start);
    cells.push_back(all.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 2;
  }
  for (size_t i = 0; i < cells.size(); i += 5) {
    std::vector<std::string> row(5);
    for (size_t j = 0; j < 5 && i + j < cells.size(); ++j) row[j] = cells[i + j];
    grid.push_back(row);
  }
  EncodedFile file = TextFileBytes(grid);
  if (file.error) std::abort();
  // Read it back as a reader of the code page would: a "|" byte may be the
  // second byte of a double-byte character, so count characters, not bytes.
  gsize written = 0;
  gchar* text = g_convert(file.bytes.data(), static_cast<gssize>(file.bytes.size()), "UTF-8",
                          "GB18030", nullptr, &written, nullptr);
  if (!text) std::abort();
  std::string decoded(text, written);
  g_free(text);
  size_t lines = 0;
  for (size_t pos = 0; (pos = decoded.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
  if (lines != grid.size()) std::abort();
  if (static_cast<size_t>(std::count(decoded.begin(), decoded.end(), '|')) != grid.size() * 5)
    std::abort();
  if (decoded.size() < 2 || decoded.substr(decoded.size() - 2) != "\r\n") std::abort();
  return 0;
}
