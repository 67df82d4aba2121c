#pragma once
// The main window's report list: one 50-pixel row per scanned address, five
// equally wide columns that follow the list's width; the model answers from
// the store's records and the row delegate paints what it answers.
#include <QTreeView>
#include <vector>

#include "ResultListModel.h"
#include "ResultRowDelegate.h"

namespace zarvent::app {

// Column widths sharing total equally; the first column takes the remainder.
std::vector<int> EqualColumnWidths(int total, int columns);

class ResultListView : public QTreeView {
  Q_OBJECT
 public:
  ResultListView(const scan::ResultStore& store, QWidget* parent = nullptr);

  ResultListModel& Rows() { return model_; }
  // Each column's rectangle in this row, in viewport coordinates.
  std::vector<QRect> CellRects(int row) const;
  QRect RowBounds(int row) const;
  // What the list shows on hovering at a viewport point, as plain text: the
  // model's tooltip, over a name cut short the full name above it; empty where
  // there is none.
  QString ToolTipAt(QPoint viewportPoint) const;

 signals:
  // A row could not be painted; reported once, after the paint has ended.
  void RowPaintFailed(const QString& message);

 protected:
  void updateGeometries() override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void FitColumns();

  ResultListModel model_;
  ResultRowDelegate delegate_;
  bool fitting_ = false;
};

}  // namespace zarvent::app
