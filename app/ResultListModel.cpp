/*
 * Joins three sources by row into cell texts, roles and tooltips: the store's records, read at
 * each call, the inventory's histories, and the list of gone devices. The row count is kept apart
 * from all three, so a row can exist without a record or a history, and RecordAt and HistoryAt
 * answer null for it. New histories and gone devices are announced to the views here; a change in
 * the store is not, and shows up through ShowStoreRecords or SetRowCount.
 */
#include "ResultListModel.h"

#include <QSize>
#include <QStringList>

#include "DeviceTexts.h"
#include "HostLookup.h"
#include "KnownDeviceTexts.h"
#include "PlainText.h"
#include "ScanTexts.h"
#include "ShownChanges.h"

namespace zarvent::app {

// The store is held by reference and must outlive the model.
ResultListModel::ResultListModel(const scan::ResultStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

// The reset makes views drop their selection and current row. The histories and gone devices stay,
// so rows of another scan need theirs set anew.
void ResultListModel::SetRowCount(int rows) {
  beginResetModel();
  rows_ = rows < 0 ? 0 : rows;
  endResetModel();
}

// A store without a record list gives no rows.
void ResultListModel::ShowStoreRecords() {
  const auto& records = store_.Records();
  SetRowCount(records ? static_cast<int>(records->size()) : 0);
}

// Cells have no children: a valid parent must answer 0, or a tree view would look for rows below
// each row.
int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kResultColumnCount;
}

// The pointer reaches into the store's own list, so use it at once and don't keep it across a
// change of the store.
const scan::ResultRecord* ResultListModel::RecordAt(int row) const {
  const auto& records = store_.Records();
  if (!records || row < 0 || static_cast<std::size_t>(row) >= records->size()) return nullptr;
  return &(*records)[static_cast<std::size_t>(row)];
}

// Histories match records by position. dataChanged rather than a reset keeps the selection;
// without rows there is no valid index to announce.
void ResultListModel::SetHistories(std::vector<std::optional<inventory::DeviceHistory>> histories) {
  histories_ = std::move(histories);
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, kResultColumnCount - 1));
}

// Null both past the end of the list and for an entry without a value, so callers need one test
// for "not judged".
const inventory::DeviceHistory* ResultListModel::HistoryAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= histories_.size()) return nullptr;
  const auto& history = histories_[static_cast<std::size_t>(row)];
  return history ? &*history : nullptr;
}

void ResultListModel::SetGoneDevices(std::vector<inventory::Device> gone) {
  gone_ = std::move(gone);
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, kResultColumnCount - 1));
}

// Lines are put together in a fixed order. For the address cell of a moved device with a label:
// the label, the scan's text, a gone device of that address if there is one, the history, then
// what was known of the device.
QString ResultListModel::CellToolTip(int row, int column, std::string_view wholeName) const {
  const scan::ResultRecord* record = RecordAt(row);
  if (!record) return {};
  QString tip = QString::fromStdString(scan::CellToolTip(*record, column, wholeName));
  const auto add = [&tip](const QString& lines) {
    if (!lines.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + lines;
  };
  const inventory::DeviceHistory* history = HistoryAt(row);
  // Stays null when the row has no history or its history has no known device.
  const inventory::Device* known = history && history->known ? &*history->known : nullptr;
  // The name's and the MAC's tooltips stay about the name and the MAC; the
  // device's history is the row's.
  if (column == scan::kNameCell) {
    // The cell itself shows the label in this case (see data), so the tooltip gives only the
    // source and drops the scan's text.
    if (record->name.empty() && known && !known->label.empty())
      return QStringLiteral("名称来源：我的命名");
    if (known && !known->label.empty())
      tip = LabelLine(*known) + (tip.isEmpty() ? QString() : QStringLiteral("\n") + tip);
    // Reached with an empty network name only if the label is empty too.
    if (record->name.empty() && known) add(KnownNameLine(*known));
    return tip;
  }
  if (column == scan::kMacCell) return tip;
  // The user's own name for the device comes first.
  if (known && !known->label.empty())
    tip = LabelLine(*known) + (tip.isEmpty() ? QString() : QStringLiteral("\n") + tip);
  // Comes before the history test because a gone device can be named on a row that has no history.
  if (const inventory::Device* gone = inventory::GoneFrom(*record, gone_))
    add(GoneDeviceLines(*gone));
  if (!history) return tip;
  add(views::DeviceHistoryText(*history));
  if (history->previousAddress && history->known) add(MovedDeviceLines(*history->known));
  return tip;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Answered before the record is looked up, so a row without one keeps its height. The width of 1
  // is nominal, as the view sets the columns.
  if (role == Qt::SizeHintRole) return QSize(1, kResultRowHeight);
  const scan::ResultRecord* record = RecordAt(index.row());
  if (!record) return {};
  switch (role) {
    case Qt::DisplayRole: {
      // Where the network gave no name, the user's own name for the device.
      const inventory::DeviceHistory* history = HistoryAt(index.row());
      if (index.column() == scan::kNameCell && record->name.empty() && history && history->known &&
          !history->known->label.empty())
        return QString::fromStdString(history->known->label);
      return QString::fromStdString(
          scan::CellsOf(*record)[static_cast<std::size_t>(index.column())]);
    }
    case Qt::ToolTipRole: {
      // Asked without a whole name, since the model can't know the cell width; the view calls
      // CellToolTip itself to pass a cut name.
      const QString tip = CellToolTip(index.row(), index.column());
      if (tip.isEmpty()) return {};
      return ui::PlainToolTip(tip);
    }
    case kPresenceRole:
      return static_cast<int>(record->presence);
    case kNewDeviceRole: {
      const inventory::DeviceHistory* history = HistoryAt(index.row());
      // An unjudged row answers false, not an invalid value.
      return history && history->isNew;
    }
    case kMovedDeviceRole: {
      const inventory::DeviceHistory* history = HistoryAt(index.row());
      return history && history->previousAddress.has_value();
    }
    case kConflictRole:
      return record->Conflict();
    case kMacLinesRole: {
      if (index.column() != scan::kMacCell || !record->Conflict()) return {};
      QStringList lines;
      for (const scan::SeenMac& seen : record->macs)
        lines << QString::fromStdString(probe::FormatMac(seen.mac));
      return lines;
    }
    default:
      return {};
  }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kResultColumnCount) return {};
  // One caption for each column, in the order of the cells; change it together with
  // kResultColumnCount.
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
