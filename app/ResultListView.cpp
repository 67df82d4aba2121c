/*
 * Shows the store's records as a flat list, with its own model and row delegate. The columns are
 * refitted to the viewport on a resize and on a geometry update, which is why no horizontal scroll
 * bar is needed. Tooltip events are taken in viewportEvent instead of going to the model's tooltip
 * role: ToolTipAt finds the cell, measures its name and has the model write the text.
 */
#include "ResultListView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

#include "PlainText.h"
#include "ScanTexts.h"

namespace zarvent::app {

// The first column takes the remainder, so the widths add up to the total exactly: 634 over 5
// gives 130, 126, 126, 126, 126.
std::vector<int> EqualColumnWidths(int total, int columns) {
  if (columns <= 0) return {};
  if (total < 0) total = 0;
  std::vector<int> widths(static_cast<std::size_t>(columns), total / columns);
  widths[0] += total % columns;
  return widths;
}

ResultListView::ResultListView(const scan::ResultStore& store, QWidget* parent)
    : QTreeView(parent), model_(store, this), delegate_(this) {
  setModel(&model_);
  setItemDelegate(&delegate_);
  connect(&delegate_, &ResultRowDelegate::RowPaintFailed, this, &ResultListView::RowPaintFailed);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Lets the view take one row's height for all; the model gives the same height hint for each
  // row.
  setUniformRowHeights(true);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectRows);
  // The delegate marks the current row by its fill; no style focus frame on top.
  setAllColumnsShowFocus(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns always fit
  header()->setSectionsMovable(false);
  // A stretched last section would undo the equal widths.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  header()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

// visualRect covers one cell, so only its top and height are used; the horizontal extent comes
// from the header. The result is in viewport coordinates and moves as the list scrolls.
QRect ResultListView::RowBounds(int row) const {
  QRect visual = visualRect(model_.index(row, 0));
  return QRect(header()->sectionViewportPosition(0), visual.top(), header()->length(),
               visual.height());
}

std::vector<QRect> ResultListView::CellRects(int row) const {
  QRect bounds = RowBounds(row);
  std::vector<QRect> cells;
  for (int c = 0; c < model_.columnCount(); ++c)
    cells.push_back(QRect(header()->sectionViewportPosition(c), bounds.top(),
                          header()->sectionSize(c), bounds.height()));
  return cells;
}

// The flag stops a nested call if resizing a section leads back here, and sections that already
// have their width are left alone.
void ResultListView::FitColumns() {
  if (fitting_) return;
  fitting_ = true;
  std::vector<int> widths = EqualColumnWidths(viewport()->width(), model_.columnCount());
  for (std::size_t c = 0; c < widths.size(); ++c)
    if (header()->sectionSize(static_cast<int>(c)) != widths[c])
      header()->resizeSection(static_cast<int>(c), widths[c]);
  fitting_ = false;
}

void ResultListView::updateGeometries() {
  // The base call settles the scroll bars first, so the viewport width read next is the one that
  // remains.
  QTreeView::updateGeometries();
  FitColumns();  // the viewport narrows when the scroll bar appears
}

QString ResultListView::ToolTipAt(QPoint viewportPoint) const {
  const QModelIndex index = indexAt(viewportPoint);
  const scan::ResultRecord* record = index.isValid() ? model_.RecordAt(index.row()) : nullptr;
  if (!record) return {};
  // The row delegate cuts a name wider than its cell; the whole name shows here.
  std::string wholeName;
  if (index.column() == scan::kNameCell) {
    // The display text is measured, which may be the user's label; wholeName stays empty when it
    // fits.
    const QString name = index.data(Qt::DisplayRole).toString().trimmed();
    if (viewport()->fontMetrics().horizontalAdvance(name) > header()->sectionSize(scan::kNameCell))
      wholeName = name.toStdString();
  }
  return model_.CellToolTip(index.row(), index.column(), wholeName);
}

bool ResultListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString tip = ToolTipAt(help->pos());
  if (tip.isEmpty()) {
    // Removes the tip of the cell the pointer has just left.
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), ui::PlainToolTip(tip, ui::ToolTipLineWidth(*viewport())),
                       viewport());
  }
  // Reports the event as handled, so the base class doesn't show the model's own tooltip as well.
  return true;
}

void ResultListView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  FitColumns();
}

}  // namespace zarvent::app
