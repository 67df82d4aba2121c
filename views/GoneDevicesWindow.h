#pragma once
// The devices the last scan found gone: last seen at an address the scan
// covered, not there now. One row per device (name, MAC, vendor, last
// address, last seen), an export button and a close button; closing only
// hides it.
#include <QWidget>
#include <memory>
#include <vector>

#include "Device.h"
#include "ExportGrid.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zarvent::views {

class ExportEntry;
class SaveDialog;
struct ViewServices;

class GoneDevicesWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 620;
  static constexpr int kClientHeight = 300;
  static constexpr int kOperationBoxHeight = 49;

  // Created hidden and empty.
  explicit GoneDevicesWindow(const ViewServices& services, QWidget* parent = nullptr);
  ~GoneDevicesWindow() override;

  // The list of the scan that was recorded last, and how many more gone
  // devices it left out; an open window follows it.
  void SetDevices(std::vector<inventory::Device> gone, int leftOut = 0);
  // Shows the window on the devices it holds.
  void Open();
  void ExportRows();  // the export button

  // The texts the grid shows, row 0 being the header row: what the export writes.
  exporting::Grid GridTexts() const;
  const std::vector<inventory::Device>& Devices() const { return gone_; }
  SaveDialog& ExportDialog();

  QLabel* CountLabel() const { return countLabel_; }
  QPushButton* ExportButton() const { return exportButton_; }
  QPushButton* CloseButton() const { return closeButton_; }
  QTableWidget* Grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void LayOut();
  void Fill();
  void FitColumns();

  std::vector<inventory::Device> gone_;
  int leftOut_ = 0;
  std::unique_ptr<ExportEntry> export_;

  QGroupBox* operationBox_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QGroupBox* displayBox_ = nullptr;
  QTableWidget* grid_ = nullptr;
};

}  // namespace zarvent::views
