#pragma once
// The main window's report list: one 50-pixel row per scanned address, five
// equally wide columns that follow the list's width, every row painted from
// its record in the result store.
#include <QTreeView>
#include <vector>

#include "ResultListModel.h"
#include "ResultStore.h"

namespace zarvent::app {

// Column widths sharing total equally; the first column takes the remainder.
std::vector<int> EqualColumnWidths(int total, int columns);

// The record a row shows; throws std::out_of_range for a row without one.
const scan::ResultRecord& RecordOfRow(const scan::ResultStore& store, int row);

class ResultListView : public QTreeView {
  Q_OBJECT
 public:
  ResultListView(const scan::ResultStore& store, QWidget* parent = nullptr);

  ResultListModel& Rows() { return model_; }
  // The row that carries the list's focus mark, or -1.
  int FocusedRow() const;
  // Each column's rectangle in this row, in viewport coordinates.
  std::vector<QRect> CellRects(int row) const;
  QRect RowBounds(int row) const;
  // What the list shows on hovering at a viewport point: the maker of the
  // network card over a MAC address; empty elsewhere.
  QString ToolTipAt(QPoint viewportPoint) const;

 signals:
  // A row could not be painted; reported once, after the paint has ended.
  void RowPaintFailed(const QString& message);

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void updateGeometries() override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void FitColumns();

  const scan::ResultStore& store_;
  ResultListModel model_;
  mutable bool paintFailed_ = false;
  bool fitting_ = false;
};

}  // namespace zarvent::app
