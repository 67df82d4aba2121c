#include "ResultListModel.h"

#include <QSize>

namespace zarvent::app {

void ResultListModel::SetRowCount(int rows) {
  beginResetModel();
  rows_ = rows < 0 ? 0 : rows;
  endResetModel();
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kResultColumnCount;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::SizeHintRole && index.isValid()) return QSize(1, kResultRowHeight);
  return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kResultColumnCount) return {};
  static const char* const captions[kResultColumnCount] = {"图标", "IP地址", "状态", "计算机名称",
                                                           "Mac地址"};
  if (role == Qt::DisplayRole) return QString::fromUtf8(captions[section]);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(
        Qt::Alignment((section == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace zarvent::app
