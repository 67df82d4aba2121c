#pragma once
// How one cell of the result list looks, painted from what the model answers
// (its text and the row's presence): the row's fill, the red text of an
// unreachable host, the icon before the row number (with a badge for a device
// the inventory never saw, another for one that moved, and a mark for an
// address two devices hold, whose MAC cell then lists the MACs in red), the
// green separator below
// the row. The current row is highlighted and keeps the normal text colour.
// Fill and text come from the palette, so a dark desktop stays readable.
#include <QStyledItemDelegate>

#include "ResultRecord.h"

namespace zarvent::app {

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
