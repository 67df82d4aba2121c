#pragma once
// How one cell of the result list looks, painted from what the model answers
// (its text and the row's presence): the row's fill, the red text of an
// unreachable host, the icon before the row number, the green separator below
// the row. The current row is highlighted and keeps the normal text colour.
// Fill and text come from the palette, so a dark desktop stays readable.
#include <QColor>
#include <QPalette>
#include <QStyledItemDelegate>

#include "ResultRecord.h"

namespace zarvent::app {

// On a light Base; on a dark one the current row takes the palette's
// Highlight and HighlightedText, and red and green a lighter shade.
inline const QColor kRowHighlightFill(255, 241, 197);
inline const QColor kUnreachableText(255, 0, 0);
inline const QColor kUnreachableTextOnDark(255, 160, 160);
inline const QColor kRowSeparator(0, 128, 0);
inline const QColor kRowSeparatorOnDark(80, 200, 80);
inline constexpr int kIconInset = 7;     // icon's left edge from the cell's
inline constexpr int kNumberInset = 45;  // the sequence number's cell is cut by this on both sides

struct RowLook {
  QColor fill;
  QColor text;
  QColor separator;
};

// A row's colours in this palette.
RowLook LookOfRow(const QPalette& palette, scan::Presence presence, bool current);

class ResultRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 signals:
  // A row had no record to paint; reported once, after the paint has ended.
  void RowPaintFailed(const QString& message);

 private:
  void PaintCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                 scan::Presence presence) const;
  void ReportFailure(const QString& message) const;

  mutable bool failed_ = false;
};

}  // namespace zarvent::app
