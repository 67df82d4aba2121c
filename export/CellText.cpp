/*
 * Replaces invalid UTF-8 in a cell text through GLib.
 */
#include "CellText.h"

#include <glib.h>

namespace zarvent::exporting {

std::string ValidCellText(std::string_view text) {
  if (text.empty()) return {};
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  // With the length given, GLib replaces NULs too, so this copy stops at the real end.
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace zarvent::exporting
