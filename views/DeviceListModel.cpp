/*
 * Keeps the device list as rows whose cell texts are made once, in MakeRow, and then serve the
 * view, the search and the export. SetDevices replaces the scan's facts and the rows together;
 * PutDevice and RemoveDevice change one row, found by its MAC. The proxy only filters: it passes a
 * sort on to the model, which reorders rows_ itself and remembers the column and order for later
 * changes. GridTexts walks the proxy's rows back to the model's, so the export holds what the
 * filter lets through, in the order shown.
 */
#include "DeviceListModel.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <optional>

#include "DeviceTexts.h"
#include "HostLookup.h"
#include "PlainText.h"
#include "ScanTexts.h"

namespace zarvent::views {

namespace {

// The address as a number, for sorting .9 before .10; 0 for anything else.
std::uint32_t AddressNumber(const std::string& dotted) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  // Exactly four fields must convert. The fifth, tail, catches leftovers: "1.2.3.1234" reads 123
  // and then "4", which makes five and gives 0. Three digits a part also keep the numbers from
  // overflowing.
  if (std::sscanf(dotted.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4) return 0;
  if (a > 255 || b > 255 || c > 255 || d > 255) return 0;
  return (a << 24) | (b << 16) | (c << 8) | d;
}

// The network's name's source, short: the column says what it is.
QString SourceText(scan::NameSource source) {
  switch (source) {
    case scan::NameSource::Resolver:
      return QStringLiteral("DNS/hosts");
    case scan::NameSource::Netbios:
      return QStringLiteral("NetBIOS");
    case scan::NameSource::Mdns:
      return QStringLiteral("mDNS");
    case scan::NameSource::None:
      break;
  }
  return {};
}

// As LocalTimeText writes it, by the C library: a list of 100 000 devices
// formats 200 000 times at once.
QString TimeText(std::int64_t unixSeconds) {
  // No time known: the cell stays empty instead of showing 1970.
  if (unixSeconds <= 0) return {};
  const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return LocalTimeText(unixSeconds);
  char text[32];
  // A four-digit year makes 19 characters. Should a text not fit the buffer, strftime returns 0
  // and the cell is empty.
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return QString::fromLatin1(text, static_cast<qsizetype>(length));
}

// A note's lines in one cell: a "|" text export keeps one row a line.
QString OneLine(const std::string& text) {
  QString line = QString::fromStdString(text);
  // Each line feed or tab becomes one space; the note itself stays untouched in the row's device,
  // where the tooltip reads it.
  line.replace(QChar(u'\n'), QChar(u' ')).replace(QChar(u'\t'), QChar(u' '));
  return line;
}

// Whether row a goes before row b by the column, ascending.
bool Before(const DeviceRow& a, const DeviceRow& b, int column) {
  // Equal rows are before each other in neither direction, as the sort and the binary search
  // require. Callers swap a and b for descending order.
  switch (column) {
    case kMacColumn:
      return a.device.mac < b.device.mac;
    case kAddressColumn:
      return a.addressNumber < b.addressNumber;
    case kFirstSeenColumn:
      return a.device.firstSeen < b.device.firstSeen;
    case kLastSeenColumn:
      return a.device.lastSeen < b.device.lastSeen;
    default: {
      const auto cell = static_cast<std::size_t>(column);
      // Compares character codes, case included, not the locale's order: "Z" goes before "a".
      return a.cells[cell].compare(b.cells[cell]) < 0;
    }
  }
}

bool HasFact(const ScanFacts& facts, DeviceFact fact, const probe::MacAddress& mac) {
  switch (fact) {
    case DeviceFact::All:
      return true;
    case DeviceFact::New:
      return facts.isNew.contains(mac);
    case DeviceFact::Moved:
      return facts.moved.contains(mac);
    case DeviceFact::Gone:
      return facts.gone.contains(mac);
    case DeviceFact::Conflict:
      return facts.conflict.contains(mac);
  }
  return false;
}

}  // namespace

// Titles both the view's header and the first row of the export, so the two agree.
QString DeviceColumnTitle(int column) {
  switch (column) {
    case kLabelColumn:
      return QStringLiteral("我的命名");
    case kNameColumn:
      return QStringLiteral("计算机名称");
    case kNameSourceColumn:
      return QStringLiteral("名称来源");
    case kMacColumn:
      return QStringLiteral("Mac地址");
    case kVendorColumn:
      return QStringLiteral("厂商");
    case kKindColumn:
      return QStringLiteral("设备类型");
    case kAddressColumn:
      return QStringLiteral("最后IP地址");
    case kFirstSeenColumn:
      return QStringLiteral("首次见到");
    case kLastSeenColumn:
      return QStringLiteral("最后见到");
    case kSeenColumn:
      return QStringLiteral("本次检测");
    case kNoteColumn:
      return QStringLiteral("备注");
    default:
      return {};
  }
}

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Works out ahead what searching, sorting and painting read later. It depends on facts_ as they
// stand now, so a row made under older facts has to be made again.
DeviceRow DeviceListModel::MakeRow(const inventory::Device& device) const {
  DeviceRow row;
  row.device = device;
  row.seen = facts_.seen.contains(device.mac);
  row.addressNumber = AddressNumber(device.address);
  auto& cells = row.cells;
  cells[kLabelColumn] = QString::fromStdString(device.label);
  cells[kNameColumn] = QString::fromStdString(device.name);
  cells[kNameSourceColumn] = SourceText(device.nameSource);
  cells[kMacColumn] = QString::fromStdString(probe::FormatMac(device.mac));
  cells[kVendorColumn] = QString::fromStdString(scan::VendorText(device.mac, device.vendor));
  // A kind is shown only for a device the scan saw; otherwise the cell stays empty even if a kind
  // is recorded.
  if (const auto kind = facts_.kinds.find(device.mac); row.seen && kind != facts_.kinds.end())
    cells[kKindColumn] = kind->second;
  cells[kAddressColumn] = QString::fromStdString(device.address);
  cells[kFirstSeenColumn] = TimeText(device.firstSeen);
  cells[kLastSeenColumn] = TimeText(device.lastSeen);
  // Without a judged scan the cell is empty: "not seen" would claim something no scan has shown.
  if (facts_.judged)
    cells[kSeenColumn] = row.seen ? QStringLiteral("见到") : QStringLiteral("未见到");
  cells[kNoteColumn] = OneLine(device.note);
  QString all;
  for (const QString& cell : cells) {
    all += cell;
    all += QChar(u'\n');  // no text spans two cells
  }
  // SetText folds the search text the same way, so the search ignores case.
  row.haystack = all.toCaseFolded();
  return row;
}

void DeviceListModel::SetDevices(const std::vector<inventory::Device>& devices,
                                 const ScanFacts& facts) {
  beginResetModel();
  // Must come before the loop, since MakeRow reads facts_.
  facts_ = facts;
  rows_.clear();
  rows_.reserve(devices.size());
  for (const inventory::Device& device : devices) rows_.push_back(MakeRow(device));
  // Brings the new rows into the order last asked for; with no valid sort column they stay as
  // given.
  SortRows();
  endResetModel();
}

// A number to sort a column by, for the columns that have one.
std::optional<std::int64_t> NumberKey(const DeviceRow& row, int column) {
  switch (column) {
    case kAddressColumn:
      return row.addressNumber;
    case kFirstSeenColumn:
      return row.device.firstSeen;
    case kLastSeenColumn:
      return row.device.lastSeen;
    default:
      return std::nullopt;
  }
}

void DeviceListModel::SortRows() {
  if (sortColumn_ < 0 || sortColumn_ >= kDeviceColumnCount || rows_.empty()) return;
  const int column = sortColumn_;
  const bool ascending = sortOrder_ == Qt::AscendingOrder;
  // The order of the row numbers first, then the rows moved into it in
  // place: a row is a dozen strings, and 100 000 of them are no cache's.
  std::vector<std::size_t> order(rows_.size());
  // Whether there is a number depends on the column alone, so the first row answers for all of
  // them.
  if (NumberKey(rows_.front(), column)) {
    // The keys are copied out next to their row numbers, so comparing them does not touch the
    // large rows.
    std::vector<std::pair<std::int64_t, std::size_t>> keys(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) keys[i] = {*NumberKey(rows_[i], column), i};
    // Descending swaps the operands instead of reversing the result, so rows with equal keys keep
    // their earlier order in both directions.
    std::stable_sort(keys.begin(), keys.end(), [ascending](const auto& a, const auto& b) {
      return ascending ? a.first < b.first : b.first < a.first;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
  } else {
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto& rows = rows_;
    std::stable_sort(
        order.begin(), order.end(), [&rows, column, ascending](std::size_t a, std::size_t b) {
          return ascending ? Before(rows[a], rows[b], column) : Before(rows[b], rows[a], column);
        });
  }
  // order[j]: the row that goes to place j; each cycle of the permutation
  // moved round once.
  std::vector<bool> placed(rows_.size(), false);
  // With rows A B C and order {2, 0, 1}, A is held, C moves to place 0, B to place 2, and A ends
  // in place 1: C A B. A row already in place skips the inner loop and is put straight back.
  for (std::size_t start = 0; start < rows_.size(); ++start) {
    if (placed[start]) continue;
    DeviceRow held = std::move(rows_[start]);
    std::size_t at = start;
    while (order[at] != start) {
      rows_[at] = std::move(rows_[order[at]]);
      placed[at] = true;
      at = order[at];
    }
    rows_[at] = std::move(held);
    placed[at] = true;
  }
}

void DeviceListModel::sort(int column, Qt::SortOrder order) {
  // Must go out before the persistent indexes are read: listeners may create their own on this
  // signal, and those have to move as well.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The views' persistent indexes (the current row, the selection) follow
  // their devices.
  const QModelIndexList before = persistentIndexList();
  std::vector<probe::MacAddress> macs;
  macs.reserve(static_cast<std::size_t>(before.size()));
  // Row numbers lose their meaning in the sort, so each index is remembered by its device's MAC.
  for (const QModelIndex& index : before) macs.push_back(Row(index.row()).device.mac);
  sortColumn_ = column;
  sortOrder_ = order;
  SortRows();
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.push_back(index(RowOf(macs[static_cast<std::size_t>(i)]), before[i].column()));
  // The lists are matched by position, so after needs one entry for each in before, in the same
  // sequence.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Searches from the front, since the rows may be sorted by any column; the first match counts, and
// -1 means there is none.
int DeviceListModel::RowOf(const probe::MacAddress& mac) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].device.mac == mac) return static_cast<int>(i);
  return -1;
}

bool DeviceListModel::RemoveDevice(const probe::MacAddress& mac) {
  const int row = RowOf(mac);
  // An unknown device changes nothing and sends no signal.
  if (row < 0) return false;
  // The begin and end calls must enclose the erase, so that proxy and views keep their row numbers
  // in step with rows_.
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  return true;
}

void DeviceListModel::PutDevice(const inventory::Device& device) {
  // A device already listed is replaced where it stands, which needs only dataChanged over its
  // cells.
  if (const int row = RowOf(device.mac); row >= 0) {
    rows_[static_cast<std::size_t>(row)] = MakeRow(device);
    emit dataChanged(index(row, 0), index(row, kDeviceColumnCount - 1));
    return;
  }
  // At its place in the order asked.
  DeviceRow made = MakeRow(device);
  const int column = sortColumn_;
  // With no valid sort column the new row goes to the end.
  auto at = rows_.end();
  if (column >= 0 && column < kDeviceColumnCount)
    at = sortOrder_ == Qt::AscendingOrder
             ? std::upper_bound(rows_.begin(), rows_.end(), made,
                                [column](const DeviceRow& a, const DeviceRow& b) {
                                  // upper_bound places the row behind those that compare equal: a
                                  // second .9 among .5, .9 and .12 goes in between .9 and .12.
                                  return Before(a, b, column);
                                })
             : std::upper_bound(rows_.begin(), rows_.end(), made,
                                [column](const DeviceRow& a, const DeviceRow& b) {
                                  // The arguments are swapped for descending order, as in
                                  // SortRows.
                                  return Before(b, a, column);
                                });
  // The position is turned into a number first, because beginInsertRows must announce it before
  // the vector changes.
  const int row = static_cast<int>(at - rows_.begin());
  beginInsertRows({}, row, row);
  rows_.insert(at, std::move(made));
  endInsertRows();
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
  // Only the root has rows: a cell of a table has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kDeviceColumnCount;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
  // Keeps an index past the end away from Row and the cells.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kDeviceColumnCount)
    return {};
  const DeviceRow& row = Row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return row.cells[static_cast<std::size_t>(index.column())];
    case Qt::ToolTipRole:
      // Names and makers from the network may be wider than the column, and
      // are never read as rich text; a note shows its own lines.
      if (index.column() == kNoteColumn)
        return ui::PlainToolTip(QString::fromStdString(row.device.note), toolTipLineWidth_);
      return ui::PlainToolTip(row.cells[static_cast<std::size_t>(index.column())],
                              toolTipLineWidth_);
    // Address and times go out as numbers, so that 9 sorts before 10; the other columns go out as
    // text.
    case kSortRole:
      switch (index.column()) {
        case kMacColumn:
          return QString::fromStdString(probe::FormatMac(row.device.mac));
        case kAddressColumn:
          return row.addressNumber;
        case kFirstSeenColumn:
          return static_cast<qlonglong>(row.device.firstSeen);
        case kLastSeenColumn:
          return static_cast<qlonglong>(row.device.lastSeen);
        default:
          return row.cells[static_cast<std::size_t>(index.column())];
      }
    default:
      return {};
  }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return DeviceColumnTitle(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

DeviceListProxy::DeviceListProxy(QObject* parent) : QSortFilterProxyModel(parent) {
  // Filters a row again when the model reports a change to it, so a device that PutDevice alters
  // can appear or vanish without a new filter.
  setDynamicSortFilter(true);
}

void DeviceListProxy::setSourceModel(QAbstractItemModel* model) {
  // Set before the base class takes the model, so it is in place when rows are first filtered; a
  // model of another type leaves it null.
  source_ = qobject_cast<DeviceListModel*>(model);
  QSortFilterProxyModel::setSourceModel(model);
}

// The base class's sort is not called: the proxy keeps the model's order, and sorting the model is
// what moves the rows shown.
void DeviceListProxy::sort(int column, Qt::SortOrder order) {
  if (source_) source_->sort(column, order);
}

void DeviceListProxy::SetFilter(const DeviceFilter& filter) {
  filter_ = filter;
  // A whole rebuild: Qt's incremental one inserts the rows a widened filter
  // lets back one range at a time, which the view takes seconds over.
  invalidate();
}

void DeviceListProxy::SetText(const QString& text) {
  const QString folded = text.toCaseFolded();
  // Going from "abc" to "ABC" folds to the same text, so the costly rebuild is skipped.
  if (folded == text_) return;
  text_ = folded;
  invalidate();  // as SetFilter
}

// A row must pass all three tests; the text search, which scans the whole haystack, runs last and
// only for rows the set lookups let through.
bool DeviceListProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const DeviceRow& row = Source()->Row(sourceRow);
  if (!filter_.macs.empty() && !filter_.macs.contains(row.device.mac)) return false;
  if (!HasFact(Source()->Facts(), filter_.fact, row.device.mac)) return false;
  return text_.isEmpty() || row.haystack.contains(text_);
}

exporting::Grid DeviceListProxy::GridTexts() const {
  exporting::Grid grid;
  // One more for the header, which is there even when no device passes the filter.
  grid.reserve(static_cast<std::size_t>(rowCount()) + 1);
  std::vector<std::string> header;
  for (int c = 0; c < kDeviceColumnCount; ++c) header.push_back(DeviceColumnTitle(c).toStdString());
  grid.push_back(std::move(header));
  for (int r = 0; r < rowCount(); ++r) {
    // Proxy rows are not model rows: if the filter lets through only rows 2 and 5, r = 0 and 1
    // must read those.
    const DeviceRow& row = Source()->Row(mapToSource(index(r, 0)).row());
    std::vector<std::string> cells;
    cells.reserve(kDeviceColumnCount);
    for (const QString& cell : row.cells) cells.push_back(cell.toStdString());
    grid.push_back(std::move(cells));
  }
  return grid;
}

}  // namespace zarvent::views
