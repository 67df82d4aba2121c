#include "TextFile.h"

#include <glib.h>

#include "CellText.h"

namespace zarvent::exporting {

EncodedFile TextFileBytes(const Grid& grid) {
  std::string utf8;
  for (const auto& row : grid) {
    for (const auto& cell : row) {
      utf8 += ValidCellText(cell);
      utf8 += '|';
    }
    utf8 += "\r\n";
  }
  if (utf8.empty()) return {};
  // The few private-use characters GB18030 has no code for become U+FFFD too.
  GError* error = nullptr;
  gsize written = 0;
  gchar* encoded = g_convert_with_fallback(utf8.data(), static_cast<gssize>(utf8.size()),
                                           "GB18030", "UTF-8", "\xEF\xBF\xBD", nullptr,
                                           &written, &error);
  if (!encoded) {
    EncodedFile failed{{}, ExportError{std::string("GB18030: ") + error->message}};
    g_error_free(error);
    return failed;
  }
  EncodedFile result{std::string(encoded, written), std::nullopt};
  g_free(encoded);
  return result;
}

}  // namespace zarvent::exporting
