#pragma once
// The result list's rows, answered from the store's records: the texts of the
// five columns, the tooltips (the vendor over the MAC, the name's source over
// the name, why a silent address is in use or in conflict over the rest of
// the row; marked up to show plain, as Qt takes tooltips), and each row's
// presence for the row painter. Rows appear when the window says so (at
// the end of a scan); a row without a record answers nothing but its height.
#include <QAbstractTableModel>

#include "ResultStore.h"

namespace zarvent::app {

inline constexpr int kResultRowHeight = 50;
inline constexpr int kResultColumnCount = 5;

// scan::Presence as an int; invalid for a row without a record.
inline constexpr int kPresenceRole = Qt::UserRole;

class ResultListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ResultListModel(const scan::ResultStore& store, QObject* parent = nullptr);

  void SetRowCount(int rows);
  // A row for every record the store holds.
  void ShowStoreRecords();
  // The store's record behind a row; null for a row without one.
  const scan::ResultRecord* RecordAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const scan::ResultStore& store_;
  int rows_ = 0;
};

}  // namespace zarvent::app
