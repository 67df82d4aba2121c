#pragma once
// The main window: the range fields and the query command, the result list,
// the count labels, the progress bar, the status bar with its clock and links,
// F1 help, and closing with the optional restart.
#include <QString>
#include <QWidget>

#include "MainWindowServices.h"
#include "RangeValidation.h"
#include "ResultStore.h"
#include "ScanSession.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zarvent::app {

class EchoComponent;
class PanelStatusBar;
class ResultListView;
class ScanRunner;
class TAdvProgressBar;

inline const QString kHelpFileName = QStringLiteral("Zarvent网络检测工具.chm");
inline const QString kHelpSideFileName = QStringLiteral("Zarvent网络检测工具.chw");

class TForm2 : public QWidget, private scan::ScanObserver {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 634;
  static constexpr int kClientHeight = 392;
  static constexpr probe::EchoSettings kPing1Settings{56, 1, 64, 0};

  // Throws EchoUnavailable when the window's echo component gets no socket
  // (only when services.prober is null).
  explicit TForm2(MainWindowServices services, QWidget* parent = nullptr);
  ~TForm2() override;

  // The window's parts, as the designer named them.
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit_ip = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  ResultListView* ListView1 = nullptr;
  QFrame* Panel1 = nullptr;
  TAdvProgressBar* AdvProgressBar1 = nullptr;
  PanelStatusBar* StatusBar1 = nullptr;
  QTimer* Timer1 = nullptr;
  EchoComponent* Ping1 = nullptr;  // null when a test supplies the prober

  // Set by Button5Click: closing then starts the program anew.
  bool RestartOnClose = false;

  // The results every view and export reads.
  const scan::ResultStore& Results() const { return store_; }
  MessageBoxes& Boxes() const { return *services_.boxes; }
  bool ScanRunning() const;

  // Commands, also reachable from other windows and from tests.
  void Button1Click();  // the query command
  void Button4Click();  // the results reset
  void Button5Click();  // restart: close and start again
  void ShowHelp();      // F1
  void Timer1Timer();
  void FormResize();
  void StatusBar1MouseMove(QPoint position);
  void StatusBar1Click(QPoint position);

  QString HelpFilePath() const;
  QString HelpSideFilePath() const;

 signals:
  // A count label was clicked after a scan: Label4 asks for the unreachable
  // hosts, Label5 for the answered ones.
  void ClassifiedViewRequested(bool answered);
  // Status panel 3 ("关于(About)") was clicked on its text.
  void AboutRequested();
  // Button2 ("导出◇").
  void ExportRequested();
  // The window was minimised (the tray takes it from here).
  void Minimized();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateControls();
  void LayOut();
  void FormClose();
  void ShowProgress(bool visible);
  void SetCountLabelLook(QLabel* label, bool hover);
  void QueryFailed(const QString& message);
  void RowPaintFailed(const QString& message);
  QLineEdit* FieldOf(scan::RangeField field) const;
  probe::EchoSettings EchoSettings() const;

  void ScanStarted(int addressCount) override;
  void AddressScanned(const scan::ResultStore& store, const scan::ResultRecord& record) override;
  void ScanFinished(const scan::ResultStore& store) override;

  MainWindowServices services_;
  scan::ResultStore store_;
  ScanRunner* runner_ = nullptr;
  bool placed_ = false;
};

}  // namespace zarvent::app
