#pragma once
// The classified results window: the hosts of one class of the current scan
// (answered or not), taken from the result store's records, with a radio
// button per class, an export button and a close button. Closing only hides it.
#include <QString>
#include <QWidget>
#include <memory>

#include "ExportGrid.h"
#include "ResultStore.h"

class QGroupBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace zarvent::views {

class ExportEntry;
class SaveDialog;
struct ViewServices;

class ClassifiedWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 414;
  static constexpr int kClientHeight = 298;
  static constexpr int kOperationBoxHeight = 49;
  static constexpr int kHeaderRowHeight = 30;
  static constexpr int kRowHeight = 24;
  static constexpr int kFirstColumnWidth = 30;

  // Created hidden; the store is read whenever the grid is filled.
  ClassifiedWindow(const scan::ResultStore& results, const ViewServices& services,
                   QWidget* parent = nullptr);
  ~ClassifiedWindow() override;

  // The main window's count labels: show this window on the answered or the
  // unreachable class. Nothing happens before any address has been scanned.
  void Open(bool answered);
  // Which class a rebuild shows; set only by Open.
  bool OpenedOnAnswered() const { return openedOnAnswered_; }

  void ExportRows();       // the export button
  void Rebuild();          // for the class Open asked for
  void ShowAnswered();     // fills the grid with the answered hosts
  void ShowUnreachable();  // fills the grid with the unreachable hosts
  void FitColumns();       // to the grid's width

  // The texts of the records the grid shows, row 0 being the header row:
  // what the export writes.
  exporting::Grid GridTexts() const;
  SaveDialog& ExportDialog();

  // The parts tests drive.
  QGroupBox* OperationBox() const { return operationBox_; }
  QRadioButton* AnsweredButton() const { return answeredButton_; }
  QRadioButton* UnreachableButton() const { return unreachableButton_; }
  QPushButton* ExportButton() const { return exportButton_; }
  QPushButton* CloseButton() const { return closeButton_; }
  QGroupBox* DisplayBox() const { return displayBox_; }
  QTableWidget* Grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void LayOut();
  void Fill(bool answered);
  void SetRows(const exporting::Grid& rows);
  // Over each record's cells, as in the main list; a name cut short by its
  // column's width shows whole above its source.
  void SetToolTips();

  const scan::ResultStore& results_;
  // The records the grid shows, as they were when it was filled: a later
  // scan changes the grid only when a class is chosen again.
  std::vector<scan::ResultRecord> shown_;
  std::unique_ptr<ExportEntry> export_;
  bool openedOnAnswered_ = false;

  // The window's parts; their object names are the designer's (README.md,
  // "Design names").
  QGroupBox* operationBox_ = nullptr;
  QRadioButton* answeredButton_ = nullptr;
  QRadioButton* unreachableButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QGroupBox* displayBox_ = nullptr;
  QTableWidget* grid_ = nullptr;
};

}  // namespace zarvent::views
