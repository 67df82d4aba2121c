#pragma once
// Paints the device list's cells: plain text (a name from the network is
// never markup), cut with an ellipsis at the right, and the devices the last
// scan did not see in the palette's quieter text colour.
#include <QStyledItemDelegate>

namespace zarvent::views {

class DeviceListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace zarvent::views
