#pragma once
// The main window: the range fields and the query command, the result list,
// the count labels, the progress bar, the status bar with its clock and links,
// F1 help, and closing with the optional restart. A completed scan is
// recorded in the device inventory (off the GUI thread); its changes mark the
// rows, show a summary above the list and fill the gone devices' list.
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "ChangeSummaryTexts.h"
#include "MainWindowServices.h"
#include "RangeValidation.h"
#include "ResultStore.h"
#include "ScanChanges.h"
#include "ScanSession.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace zarvent::app {

class EchoComponent;
class InventoryRecorder;
class PanelStatusBar;
class ResultListView;
class ScanRunner;
class GradientProgressBar;

class MainWindow : public QWidget, private scan::ScanObserver {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 634;
  static constexpr int kClientHeight = 392;
  // Throws EchoUnavailable when the window's echo component gets no socket
  // (only when services.fetchers.echo is null).
  explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The results every view and export reads.
  const scan::ResultStore& Results() const { return store_; }
  // How many addresses the last scan that started covers; 0 before the first.
  int ScannedAddressCount() const { return scannedAddressCount_; }
  ui::MessageBoxes& Boxes() const { return *services_.boxes; }
  bool ScanRunning() const;
  // Set by Restart: closing then starts the program anew.
  bool RestartRequested() const { return restartOnClose_; }
  // What the inventory said of the last completed scan; null until it has
  // answered, and after a reset.
  const inventory::ScanChanges* Changes() const { return changes_ ? &*changes_ : nullptr; }
  // True when no inventory call is under way.
  bool InventoryIdle() const;
  // The context menu of a result row; null for a row without a record.
  std::unique_ptr<QMenu> RowMenu(int row);

  // Commands, also reachable from other windows and from tests.
  void RunQuery();          // the query button, Enter in the last host field
  void ResetResults();      // before every query
  void Restart();           // close and start again
  void ShowHelp();          // F1
  void UpdateClock();       // every second
  void WakeRow(int row);    // the row menu's Wake-on-LAN
  void ForgetRow(int row);  // the row menu's forget
  // A part of the summary was clicked: the devices of that fact. Today only
  // the gone part has a list to open (the gone list); the others open
  // nothing until the device list takes a filter.
  void OpenDevicesFiltered(texts::ChangeFact fact);

  // The parts other windows read and tests drive.
  QLineEdit* PrefixEdit() const { return prefixEdit_; }
  QLineEdit* FirstHostEdit() const { return firstHostEdit_; }
  QLineEdit* LastHostEdit() const { return lastHostEdit_; }
  QPushButton* QueryButton() const { return queryButton_; }
  QPushButton* ExportButton() const { return exportButton_; }
  QLabel* UnreachableCountLabel() const { return unreachableCountLabel_; }
  QLabel* ScannedCountLabel() const { return scannedCountLabel_; }
  // Above the list once the inventory has judged a scan:
  // "新设备 2 · 换地址 1 · 已离线 3 · IP冲突 1"; a click on a part opens that
  // part's devices (OpenDevicesFiltered).
  QLabel* InventorySummaryLabel() const { return inventorySummaryLabel_; }
  ResultListView* ResultList() const { return resultList_; }
  QFrame* ProgressHolder() const { return progressHolder_; }
  GradientProgressBar* ProgressBar() const { return progressBar_; }
  PanelStatusBar* StatusBar() const { return statusBar_; }
  QTimer* ClockTimer() const { return clockTimer_; }
  EchoComponent* Echo() const { return echo_; }  // null when a test supplies the prober

 signals:
  // A count label was clicked after a scan: the unreachable count asks for
  // the unreachable hosts, the scanned count for the answered ones.
  void ClassifiedViewRequested(bool answered);
  // Status panel 3 ("关于(About)") was clicked on its text.
  void AboutRequested();
  // The export button ("导出◇").
  void ExportRequested();
  // The row menu asked for the gone devices' list.
  void GoneDevicesRequested();
  // A part of the summary was clicked: the device list of that fact.
  void FactDevicesRequested(zarvent::texts::ChangeFact fact);
  // The row menu asked for the device list, or to name a device.
  void DeviceListRequested();
  void NameDeviceRequested(const probe::MacAddress& mac);
  // The inventory has judged and recorded the scan just completed.
  void DevicesJudged(const inventory::ScanChanges& changes);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void LayOut();
  void PlaceProgressHolder();
  void UpdateStatusCursor(QPoint position);
  void FollowStatusLink(QPoint position);
  // The help file and its side file lie next to the executable.
  QString InProgramFolder(const QString& fileName) const;
  void EndProgram();
  void ShowProgress(bool visible);
  void SetCountLabelLook(QLabel* label, bool hover);
  // The failure path: the "Error:" box, then the restart.
  void QueryFailed(const QString& message);
  void FailAndRestart(const QString& message);
  QLineEdit* FieldFor(scan::RangeField field) const;
  probe::EchoSettings EchoSettings() const;
  // The plan of a scan of these targets with the window's echo path.
  scan::ScanPlan PlanFor(std::vector<scan::ScanTarget> targets, probe::EchoProber& prober) const;
  void RecordScan();
  void ApplyChanges(inventory::ScanChanges changes);
  void ShowSummary();
  // A click on the summary label at position (the label's own).
  void ClickSummary(QPoint position);
  // The MAC of a row's device: the scan's, else that of the device the
  // inventory last saw at the row's address and that is gone now.
  std::optional<probe::MacAddress> KnownMac(int row) const;
  void ShowRowMenu(QPoint position);

  void ScanStarted(int addressCount) override;
  void AddressScanned(const scan::ResultStore& store, const scan::ResultRecord& record) override;
  void ScanFinished(const scan::ResultStore& store) override;

  MainWindowServices services_;
  scan::ResultStore store_;
  int scannedAddressCount_ = 0;
  ScanRunner* runner_ = nullptr;
  bool restartOnClose_ = false;
  InventoryRecorder* inventory_ = nullptr;
  std::optional<inventory::ScanChanges> changes_;
  // Counts resets: an inventory answer for an earlier scan is dropped.
  int scanNumber_ = 0;
  // The running or last scan's plan records it in the inventory.
  bool recordScan_ = false;

  // The window's parts; their object names are the designer's (README.md,
  // "Design names").
  QGroupBox* operationBox_ = nullptr;
  QLabel* prefixLabel_ = nullptr;
  QLineEdit* prefixEdit_ = nullptr;
  QLabel* dotLabel_ = nullptr;
  QLineEdit* firstHostEdit_ = nullptr;
  QLabel* toLabel_ = nullptr;
  QLineEdit* lastHostEdit_ = nullptr;
  QPushButton* queryButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QLabel* unreachableCountLabel_ = nullptr;
  QLabel* scannedCountLabel_ = nullptr;
  QLabel* inventorySummaryLabel_ = nullptr;
  std::vector<texts::SummaryPart> summaryParts_;  // what the summary label shows
  QGroupBox* resultBox_ = nullptr;
  ResultListView* resultList_ = nullptr;
  QFrame* progressHolder_ = nullptr;  // holds the bar: 0 x 0 between scans
  GradientProgressBar* progressBar_ = nullptr;
  PanelStatusBar* statusBar_ = nullptr;
  QTimer* clockTimer_ = nullptr;
  EchoComponent* echo_ = nullptr;
};

}  // namespace zarvent::app
