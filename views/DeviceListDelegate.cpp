/*
 * Adjusts a cell's style option after the base class has filled it in, before the cell is painted.
 * To learn whether the row's device was seen, it looks up the DeviceListModel, behind a proxy or
 * directly.
 */
#include "DeviceListDelegate.h"

#include <QSortFilterProxyModel>

#include "DeviceListModel.h"

namespace zarvent::views {

void DeviceListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->textElideMode = Qt::ElideRight;
  option->features &= ~QStyleOptionViewItem::WrapText;
  const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(index.model());
  const auto* model =
      qobject_cast<const DeviceListModel*>(proxy ? proxy->sourceModel() : index.model());
  if (!model) return;
  const int row = proxy ? proxy->mapToSource(index).row() : index.row();
  // Until a scan has been judged, no device counts as missed and none is dimmed.
  if (row < 0 || !model->Facts().judged || model->Row(row).seen) return;
  option->palette.setBrush(QPalette::Text, option->palette.brush(QPalette::PlaceholderText));
}

}  // namespace zarvent::views
