#pragma once
// The result list's rows, answered from the store's records: the texts of the
// five columns, the tooltips (the vendor over the MAC, the name's source over
// the name, why a silent address is in use or in conflict over the rest of
// the row; marked up to show plain, as Qt takes tooltips), and each row's
// presence for the row painter. Rows appear when the window says so (at
// the end of a scan); a row without a record answers nothing but its height.
// Once the inventory has judged the scan, a new device's row says so (a role
// for the badge, a tooltip line) and a moved device's tooltip says where it
// was, with what the inventory knew of it, and the row of an address a gone
// device was last seen at names that device. A conflict's row says so too (a
// role for its mark, the MACs for its MAC cell).
#include <QAbstractTableModel>
#include <optional>
#include <string_view>
#include <vector>

#include "ResultStore.h"
#include "ScanChanges.h"

namespace zarvent::app {

inline constexpr int kResultRowHeight = 50;
inline constexpr int kResultColumnCount = 5;

// scan::Presence as an int; invalid for a row without a record.
inline constexpr int kPresenceRole = Qt::UserRole;
// True for a device the inventory had never seen.
inline constexpr int kNewDeviceRole = Qt::UserRole + 1;
// True for a device the inventory last saw at another address.
inline constexpr int kMovedDeviceRole = Qt::UserRole + 2;
// True for an address two or more devices hold (the scan's own fact).
inline constexpr int kConflictRole = Qt::UserRole + 3;
// The MAC cell of a conflict: every MAC seen, one a line (QStringList);
// invalid elsewhere.
inline constexpr int kMacLinesRole = Qt::UserRole + 4;

class ResultListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ResultListModel(const scan::ResultStore& store, QObject* parent = nullptr);

  void SetRowCount(int rows);
  // A row for every record the store holds.
  void ShowStoreRecords();
  // The store's record behind a row; null for a row without one.
  const scan::ResultRecord* RecordAt(int row) const;
  // What the inventory says of each record's device, by record; empty: not
  // judged (yet, or the inventory failed).
  void SetHistories(std::vector<std::optional<inventory::DeviceHistory>> histories);
  const inventory::DeviceHistory* HistoryAt(int row) const;
  // The devices gone from the scanned addresses, for the rows of their
  // addresses' tooltips.
  void SetGoneDevices(std::vector<inventory::Device> gone);
  // A cell's tooltip as plain text: the scan's (wholeName as in
  // scan::CellToolTip), then, outside the name and MAC cells, the inventory's
  // lines; over a name cell the network left empty, the name the inventory
  // knows.
  QString CellToolTip(int row, int column, std::string_view wholeName = {}) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const scan::ResultStore& store_;
  int rows_ = 0;
  std::vector<std::optional<inventory::DeviceHistory>> histories_;
  std::vector<inventory::Device> gone_;
};

}  // namespace zarvent::app
