#pragma once
// The device list (设备清单): every device the inventory knows, one row
// each, with what the last scan said of it. Sorted by any column, filtered by
// a text any column may hold and by a fact of the scan; a row menu wakes,
// copies or forgets a device (asked first, undone while the window stays
// open); the shown rows export as the other lists do. The inventory is read
// off the GUI thread: the list stays usable during a scan and while SQLite
// waits on a lock, and an inventory that cannot be read is said so in the
// window. Closing only hides it.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Device.h"
#include "DeviceFilter.h"
#include "DeviceLabelDialog.h"
#include "DeviceListModel.h"
#include "ExportGrid.h"
#include "ViewServices.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace zarvent::views {

class DeviceLabelDialog;
class DeviceListStore;
class ExportEntry;
class SaveDialog;

// What the list asks of the program around it.
struct DeviceListCommands {
  // Sends a Wake-on-LAN packet to the device and tells the user how it went.
  std::function<void(QWidget* owner, const inventory::Device& device)> wake;
};

class DeviceListWindow : public QWidget {
  Q_OBJECT
 public:
  // Created hidden and empty; nothing is read until it is opened.
  explicit DeviceListWindow(const ViewServices& services, QWidget* parent = nullptr);
  ~DeviceListWindow() override;

  void SetCommands(DeviceListCommands commands) { commands_ = std::move(commands); }
  // What the scan whose recording ended last said; an open window reads the
  // inventory again, a hidden one when it is opened.
  void SetScan(const ScanFacts& facts);
  // Shows the window filtered as asked, on what the inventory holds now.
  void Open(const DeviceFilter& filter = {});
  // Reads the inventory again (asynchronously).
  void Reload();
  // Shows these devices, as a read of the inventory gave them.
  void Fill(const std::vector<inventory::Device>& devices);

  // Commands on a shown row (in the sorted, filtered order), as its menu runs them.
  std::unique_ptr<QMenu> RowMenu(int shownRow);
  void ForgetShownRow(int shownRow);
  void UndoForget();
  // Opens the name-and-note dialog for a shown row, or for the device of a
  // MAC once the inventory has been read (the main list's "命名设备…").
  void EditShownRow(int shownRow);
  void EditDevice(const probe::MacAddress& mac);
  // The name-and-note dialog open now; null when none is.
  DeviceLabelDialog* LabelDialog() const { return labelDialog_; }
  void ExportRows();  // the export button

  // What the window holds and shows.
  bool Idle() const;  // no inventory call under way
  const DeviceListModel& Model() const { return *model_; }
  const DeviceListProxy& Shown() const { return *proxy_; }
  DeviceListProxy& Shown() { return *proxy_; }
  // The shown device of a row, null past the end.
  const inventory::Device* ShownDevice(int shownRow) const;
  exporting::Grid GridTexts() const;  // the header, then the shown rows
  SaveDialog& ExportDialog();

  QLineEdit* FilterEdit() const { return filterEdit_; }
  QLabel* FilterLabel() const { return filterLabel_; }
  QPushButton* ShowAllButton() const { return showAllButton_; }
  QLabel* CountLabel() const { return countLabel_; }
  QLabel* ProblemLabel() const { return problemLabel_; }
  QWidget* UndoBar() const { return undoBar_; }
  QLabel* UndoLabel() const { return undoLabel_; }
  QPushButton* UndoButton() const { return undoButton_; }
  QPushButton* ExportButton() const { return exportButton_; }
  QPushButton* CloseButton() const { return closeButton_; }
  QTableView* Grid() const { return grid_; }

 signals:
  // The inventory forgot a device, or had it back by an undo.
  void DeviceForgotten(const probe::MacAddress& mac);
  void DeviceRestored(const inventory::Device& device);
  // The user's name or note of a device was saved.
  void DeviceLabelled(const inventory::Device& device);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void CreateControls();
  void ShowFilter();
  void ShowCount();
  void ShowProblem(const std::optional<QString>& problem);
  void ShowRowMenu(const QPoint& position);
  QString Who(const inventory::Device& device) const;
  void SaveLabel(const inventory::Device& device, std::string label, std::string note);
  std::optional<std::string> InventoryPath() const;

  ViewServices services_;
  DeviceListCommands commands_;
  std::unique_ptr<ExportEntry> export_;
  DeviceListStore* store_ = nullptr;
  DeviceListModel* model_ = nullptr;
  DeviceListProxy* proxy_ = nullptr;
  ScanFacts facts_;
  bool stale_ = true;  // the rows may be older than the inventory
  int loads_ = 0;      // counts reads: only the latest one's answer is shown
  std::optional<inventory::Device> forgotten_;  // what an undo brings back
  std::optional<probe::MacAddress> toEdit_;     // once the inventory has been read
  QPointer<DeviceLabelDialog> labelDialog_;

  QLineEdit* filterEdit_ = nullptr;
  QLabel* filterLabel_ = nullptr;
  QPushButton* showAllButton_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QLabel* problemLabel_ = nullptr;
  QWidget* undoBar_ = nullptr;
  QLabel* undoLabel_ = nullptr;
  QPushButton* undoButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QTableView* grid_ = nullptr;
};

}  // namespace zarvent::views
