#pragma once
// The result list's rows carry no texts: only how many there are, the column
// headers and the row height. The row painting reads the records.
#include <QAbstractTableModel>

namespace zarvent::app {

inline constexpr int kResultRowHeight = 50;
inline constexpr int kResultColumnCount = 5;
inline constexpr int kMacColumn = 4;

class ResultListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetRowCount(int rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int rows_ = 0;
};

}  // namespace zarvent::app
