#include "PlainText.h"

namespace zarvent::ui {

QString PlainToolTip(const QString& plain) {
  if (plain.isEmpty()) return {};
  // The block element makes the text rich text for Qt::mightBeRichText, which
  // the escaping alone would not; "pre" keeps the line feeds and breaks nowhere else.
  return QStringLiteral("<div style=\"white-space:pre\">") + plain.toHtmlEscaped() +
         QStringLiteral("</div>");
}

}  // namespace zarvent::ui
