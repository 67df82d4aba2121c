#include "TextFile.h"

#include <glib.h>

#include "CellText.h"

namespace zarvent::exporting {

namespace {

// The file has no quoting: a "|" or a line break inside a cell (a computer
// name can hold anything) would move every later field of the row. They are
// written as the full-width bar and U+FFFD, which keep the fields in place.
void AppendCell(std::string& out, std::string_view cell) {
  for (char c : ValidCellText(cell)) {
    if (c == '|')
      out += "\xEF\xBD\x9C";  // U+FF5C
    else if (c == '\r' || c == '\n')
      out += "\xEF\xBF\xBD";
    else
      out += c;
  }
}

}  // namespace

EncodedFile TextFileBytes(const Grid& grid) {
  std::string utf8;
  for (const auto& row : grid) {
    for (const auto& cell : row) {
      AppendCell(utf8, cell);
      utf8 += '|';
    }
    utf8 += "\r\n";
  }
  if (utf8.empty()) return {};
  // The few private-use characters GB18030 has no code for become U+FFFD too.
  GError* error = nullptr;
  gsize written = 0;
  gchar* encoded = g_convert_with_fallback(utf8.data(), static_cast<gssize>(utf8.size()), "GB18030",
                                           "UTF-8", "\xEF\xBF\xBD", nullptr, &written, &error);
  if (!encoded) {
    EncodedFile failed{{}, ExportError{ExportError::Kind::Encoding}};
    g_error_free(error);
    return failed;
  }
  EncodedFile result{std::string(encoded, written), std::nullopt};
  g_free(encoded);
  return result;
}

}  // namespace zarvent::exporting
