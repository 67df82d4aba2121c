#include "ResultListView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <stdexcept>

#include "ResultRowPainter.h"

namespace zarvent::app {

std::vector<int> EqualColumnWidths(int total, int columns) {
  if (columns <= 0) return {};
  if (total < 0) total = 0;
  std::vector<int> widths(static_cast<std::size_t>(columns), total / columns);
  widths[0] += total % columns;
  return widths;
}

const scan::ResultRecord& RecordOfRow(const scan::ResultStore& store, int row) {
  const auto& records = store.Records();
  if (!records || row < 0 || static_cast<std::size_t>(row) >= records->size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(row) + ")");
  return (*records)[static_cast<std::size_t>(row)];
}

ResultListView::ResultListView(const scan::ResultStore& store, QWidget* parent)
    : QTreeView(parent), store_(store), model_(this) {
  setModel(&model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectRows);
  setAllColumnsShowFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns always fit
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  header()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

int ResultListView::FocusedRow() const {
  QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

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

void ResultListView::drawRow(QPainter* painter, const QStyleOptionViewItem&,
                             const QModelIndex& index) const {
  if (paintFailed_) return;
  try {
    const scan::ResultRecord& record = RecordOfRow(store_, index.row());
    PaintResultRow(*painter, RowBounds(index.row()), CellRects(index.row()), record,
                   index.row() == FocusedRow(), palette().color(QPalette::Text));
  } catch (const std::exception& e) {
    // Not from inside the paint: the report opens a modal box.
    paintFailed_ = true;
    auto* self = const_cast<ResultListView*>(this);
    QString message = QString::fromUtf8(e.what());
    QTimer::singleShot(0, self, [self, message] { emit self->RowPaintFailed(message); });
  }
}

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
  QTreeView::updateGeometries();
  FitColumns();  // the viewport narrows when the scroll bar appears
}

QString ResultListView::ToolTipAt(QPoint viewportPoint) const {
  const QModelIndex index = indexAt(viewportPoint);
  if (!index.isValid() || index.column() != kMacColumn) return {};
  const auto& records = store_.Records();
  if (!records || index.row() >= static_cast<int>(records->size())) return {};
  return QString::fromStdString((*records)[static_cast<std::size_t>(index.row())].vendor);
}

bool ResultListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, viewport());
    return true;
  }
  return QTreeView::viewportEvent(event);
}

void ResultListView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  FitColumns();
}

}  // namespace zarvent::app
