/*
 * Paints one row of the result list in a single call. Fill and text colour are settled first from
 * focus and the record's state, then the row is filled, and the columns are drawn left to right
 * from the record's fields. The painter's state is saved and restored around this, so the caller's
 * pen survives.
 */
#include "ResultRowPainter.h"

#include "HostIcons.h"
#include "RangeValidation.h"

namespace zarvent::app {

namespace {

void DrawCellText(QPainter& painter, const QRect& cell, const std::string& text) {
  if (cell.width() <= 0) return;
  QString shown = QString::fromStdString(scan::Trim(text));
  shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, cell.width());
  painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace

void PaintResultRow(QPainter& painter, const QRect& bounds, const std::vector<QRect>& cells,
                    const scan::ResultRecord& record, bool focused, const QColor& normalText) {
  QColor fill = kRowNormalFill;
  QColor text = normalText;
  if (focused) {
    fill = kRowHighlightFill;
  } else if (scan::Trim(record.state) == scan::kStateDisconnected) {
    text = kUnreachableText;
  }
  painter.save();
  painter.fillRect(bounds, fill);
  const std::string* texts[] = {&record.index, &record.address, &record.state, &record.name,
                                &record.mac};
  for (std::size_t c = 0; c < cells.size() && c < std::size(texts); ++c) {
    QRect cell = cells[c];
    // Set again for each column, because the previous pass left the separator's pen in place.
    painter.setPen(text);
    if (c == 0) {
      const QImage& icon = HostIconImage(record.icon);
      painter.drawImage(
          QPoint(cell.left() + kIconInset, cell.top() + (cell.height() - icon.height()) / 2), icon);
      // Takes 90 pixels off the width: a cell of 120 leaves 30 for the number, and one of 90 or
      // less draws no number.
      cell.adjust(kNumberInset, 0, -kNumberInset, 0);
    }
    DrawCellText(painter, cell, *texts[c]);
    painter.setPen(kRowSeparator);
    painter.drawLine(bounds.left(), bounds.bottom(), bounds.right(), bounds.bottom());
  }
  painter.restore();
}

}  // namespace zarvent::app
