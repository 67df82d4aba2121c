#pragma once
// The device list's rows: every device the inventory knows, with what the
// last scan said of it, served to a view by column; and the proxy that sorts
// them by any column and filters them by a fact of the scan, a set of MACs
// and a text that any column may hold. The texts of a row are made once, when
// the devices arrive, so that sorting and filtering a large list stays quick.
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Device.h"
#include "DeviceFilter.h"
#include "ExportGrid.h"
#include "MacAddress.h"

namespace zarvent::views {

enum DeviceColumn {
  kLabelColumn,
  kNameColumn,
  kNameSourceColumn,
  kMacColumn,
  kVendorColumn,
  kKindColumn,
  kAddressColumn,
  kFirstSeenColumn,
  kLastSeenColumn,
  kSeenColumn,
  kNoteColumn,
  kDeviceColumnCount
};

// What the last judged scan said of the devices, by MAC.
struct ScanFacts {
  bool judged = false;  // false: no scan judged yet, "seen" means nothing
  std::set<probe::MacAddress> seen, isNew, moved, gone, conflict;
  // The kind the scan's records gave the devices it saw (the inventory keeps
  // none), in words; absent: unknown.
  std::map<probe::MacAddress, QString> kinds;
  int goneLeftOut = 0;  // gone devices the scan only counted
};

struct DeviceRow {
  inventory::Device device;
  std::array<QString, kDeviceColumnCount> cells;
  QString haystack;  // every cell, folded to lower case, for the filter
  std::uint32_t addressNumber = 0;
  bool seen = false;
};

class DeviceListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The role that holds a cell's sort key.
  static constexpr int kSortRole = Qt::UserRole + 1;

  explicit DeviceListModel(QObject* parent = nullptr);

  // Replaces every row.
  void SetDevices(const std::vector<inventory::Device>& devices, const ScanFacts& facts);
  // Drops the device's row; false when there was none.
  bool RemoveDevice(const probe::MacAddress& mac);
  // Adds or replaces the device's row (an undone forget, a new name).
  void PutDevice(const inventory::Device& device);

  // Tooltips break lines that do not fit this width (0: none), the screen's.
  void SetToolTipLineWidth(int width) { toolTipLineWidth_ = width; }

  const ScanFacts& Facts() const { return facts_; }
  const DeviceRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  int RowOf(const probe::MacAddress& mac) const;

  // Orders the rows themselves: the proxy's own sort, through model
  // indexes, takes most of a second over 100 000 rows.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  DeviceRow MakeRow(const inventory::Device& device) const;
  // The rows in the order asked last, without signals.
  void SortRows();

  std::vector<DeviceRow> rows_;
  ScanFacts facts_;
  int toolTipLineWidth_ = 0;
  int sortColumn_ = -1;  // none: as the inventory gave them
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// Sorts by having the model order its rows; shows the rows of the filter's
// fact and MACs whose text holds the filter text (case folded).
class DeviceListProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit DeviceListProxy(QObject* parent = nullptr);

  void SetFilter(const DeviceFilter& filter);
  const DeviceFilter& Filter() const { return filter_; }
  void SetText(const QString& text);
  const QString& Text() const { return text_; }

  // The header row, then the shown rows in their shown order: what the
  // export writes.
  exporting::Grid GridTexts() const;

  void setSourceModel(QAbstractItemModel* model) override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  const DeviceListModel* Source() const { return source_; }

  DeviceListModel* source_ = nullptr;

  DeviceFilter filter_;
  QString text_;
};

// The column headers.
QString DeviceColumnTitle(int column);

}  // namespace zarvent::views
