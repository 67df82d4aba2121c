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

class TForm3 : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 414;
  static constexpr int kClientHeight = 298;
  static constexpr int kGroupBox1Height = 49;
  static constexpr int kHeaderRowHeight = 30;
  static constexpr int kRowHeight = 24;
  static constexpr int kFirstColumnWidth = 30;

  // Created hidden; the store is read whenever the grid is filled.
  TForm3(const scan::ResultStore& results, const ViewServices& services, QWidget* parent = nullptr);
  ~TForm3() override;

  // The window's parts, as the designer named them.
  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QTableWidget* StringGrid1 = nullptr;

  // The main window's count labels: show this window on the answered or the
  // unreachable class. Nothing happens before any address has been scanned.
  void Open(bool answered);
  // Which class a rebuild shows; set only by Open.
  bool OpenedOnAnswered() const { return openedOnAnswered_; }

  void Button1Click();       // export
  void Button2Click();       // close (hides)
  void Button3Click();       // rebuild for the class Open asked for
  void RadioButton1Click();  // fill with the answered hosts
  void RadioButton2Click();  // fill with the unreachable hosts
  void FormResize();

  // The grid's texts, row 0 being the header row.
  exporting::Grid GridTexts() const;
  SaveDialog& SaveDialog1();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void LayOut();
  void Fill(bool answered);
  void SetRows(const std::vector<std::array<std::string, 5>>& rows);

  const scan::ResultStore& results_;
  std::unique_ptr<ExportEntry> export_;
  bool openedOnAnswered_ = false;
  bool placed_ = false;
};

}  // namespace zarvent::views
