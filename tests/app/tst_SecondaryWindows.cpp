// The main window with its classified window and its export attached, as the
// program starts them: count labels open the classified window, the export
// button saves the main window's results, before and after a scan, and the
// classified rows are the main list's rows of their class, whatever the
// computer names hold.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "ApplicationTitle.h"
#include "ClassifiedWindow.h"
#include "ExportBytes.h"
#include "ExportEntry.h"
#include "FakeSaveDialog.h"
#include "GridRows.h"
#include "MainWindowHarness.h"
#include "SecondaryWindows.h"

using namespace zarvent;
using namespace zarvent::testing;

namespace {

// Host 2 of any range is named `name`.
std::function<probe::LookupResult(uint32_t)> SecondHostNamed(std::string name) {
  // Captures the name by copy: the returned function is called during later scans, long after this
  // parameter is gone.
  return [name](uint32_t ip) {
    return HostNumber(ip) == "2" ? probe::LookupResult::Found(name) : FakeHostName(ip);
  };
}

// Fixture the tests here start from: a shown main window on fake services, with the classified
// window and the export attached to it. Nothing here deletes `windows`; it is only borrowed.
struct Attached {
  MainWindowHarness h;
  app::SecondaryWindows* windows = nullptr;

  // The default name holds a bar, which also separates the fields of the text export, so each
  // export of host 2 shows how a bar inside a name is handled.
  explicit Attached(const QString& prefix = QStringLiteral("192.0.2"),
                    const std::string& secondName = "a|b,c") {
    // Hosts 2 and 3 answer, so a scan of 1 to 4 leaves two rows in each class: 2 and 3 answered, 1
    // and 4 unreachable.
    h.prober.answering = {(prefix + ".2").toStdString(), (prefix + ".3").toStdString()};
    h.hostName = SecondHostNamed(secondName);
    app::MainWindow& window = h.CreateShown();
    // Needs the created main window. The fake services get the harness's boxes, so a message from
    // an export lands in the same h.boxes.shown that the tests check.
    windows = app::AttachSecondaryWindows(window, FakeViewServices(h.boxes));
    prefix_ = prefix;
  }

  // Runs the event loop until the scan is over, because the list gets its rows only then; clicks
  // and exports that need results come after it.
  void ScanOneToFour() {
    h.Fill(prefix_, "1", "4");
    h.window->RunQuery();
    QTRY_VERIFY(!h.window->ScanRunning());
  }

  // Exports with a window's export button into a text file; its lines.
  std::vector<std::string> ExportedLines(QPushButton* button, views::SaveDialog& dialog,
                                         const QString& name) {
    const QString path = h.folder.filePath(name);
    // The fake dialog answers with this path, so it has to be set before the click that opens the
    // dialog.
    FakeOf(dialog).answers = {path};
    QTest::mouseClick(button, Qt::LeftButton);
    std::vector<std::string> lines;
    const std::string bytes = ReadBytes(path);
    // Cuts at each CRLF and leaves the CRLF out; bytes after the last one are dropped, and an
    // empty file gives no lines. For "h\r\n1|x\r\n" the cuts are at 1 and 6, giving "h" and "1|x";
    // the search from 8 then finds nothing and ends the loop.
    for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      lines.push_back(bytes.substr(start, end - start));
    return lines;
  }

  QString prefix_;

  // The point (5, 5) has to lie inside the label, so a label without a scan's text must first be
  // given some and resized.
  void ClickLabel(QLabel* label) { QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5)); }
};

}  // namespace

// Each test builds its own Attached, so no results, boxes or dialog answers pass from one test or
// data row to the next.
class SecondaryWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void countLabelsOpenClassifiedWindow();
  void countLabelsBeforeAScan();
  void mainExport_data();
  void mainExport();
  void failedMainExportIsToldInChinese_data();
  void failedMainExportIsToldInChinese();
  void classifiedRowsAreTheMainRowsOfTheirClass_data();
  void classifiedRowsAreTheMainRowsOfTheirClass();
};

void SecondaryWindowsTest::countLabelsOpenClassifiedWindow() {
  Attached a;
  views::ClassifiedWindow& classified = *a.windows->Classified();
  QCOMPARE(classified.parentWidget(), a.h.window.get());
  QVERIFY(!classified.isVisible());
  a.ScanOneToFour();

  // This label counts the scanned rows, yet its click selects the answered class, not all four
  // rows.
  a.ClickLabel(a.h.window->ScannedCountLabel());
  QVERIFY(classified.isVisible());
  QVERIFY(classified.AnsweredButton()->isChecked());
  // Rows are numbered within the class, so host 2 is row 1. The bar in its name stays as it is in
  // the grid; only the text export replaces it.
  QCOMPARE(GridRows(classified),
           (QStringList{kHeader, "1\t192.0.2.2\t连接成功\ta|b,c\t00-11-22-33-44-02",
                        "2\t192.0.2.3\t连接成功\thost-3\t00-11-22-33-44-03"}));

  // The classified window is still open here: the second label switches the same window to the
  // other class.
  a.ClickLabel(a.h.window->UnreachableCountLabel());
  QVERIFY(classified.UnreachableButton()->isChecked());
  QCOMPARE(GridRows(classified), (QStringList{kHeader, "1\t192.0.2.1\t网络断开\t无\t无",
                                              "2\t192.0.2.4\t网络断开\t无\t无"}));
  QVERIFY(a.h.boxes.shown.empty());
}

void SecondaryWindowsTest::countLabelsBeforeAScan() {
  Attached a;
  for (QLabel* label : {a.h.window->UnreachableCountLabel(), a.h.window->ScannedCountLabel()}) {
    // Gives the label a size to click on, so that a window staying hidden is due to the absent
    // scan and not to a missed click.
    label->setText(QStringLiteral("检测信息"));
    label->adjustSize();
    a.ClickLabel(label);
    QVERIFY(!a.windows->Classified()->isVisible());
  }
}

void SecondaryWindowsTest::mainExport_data() {
  // `outcome` is either "nothing", meaning no dialog and no file, or the kind that FileKind finds
  // in the written bytes.
  QTest::addColumn<bool>("scan");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("lastHost");
  QTest::addColumn<QString>("outcome");
  QTest::newRow("before a scan") << false << "r.txt"
                                 << "4"
                                 << "nothing";
  QTest::newRow("text file of every row") << true << "r.txt"
                                          << "4"
                                          << "text";
  // The rows follow the scan's range, not what the fields hold now.
  QTest::newRow("workbook after the last field was cleared") << true << "r.xlsx"
                                                             << ""
                                                             << "xlsx";
  QTest::newRow("workbook") << true << "r.xlsx"
                            << "4"
                            << "xlsx";
}

void SecondaryWindowsTest::mainExport() {
  QFETCH(bool, scan);
  QFETCH(QString, name);
  QFETCH(QString, lastHost);
  QFETCH(QString, outcome);
  Attached a;
  if (scan) a.ScanOneToFour();
  // Changed after the scan on purpose: an export that read the field again would lose its range in
  // the row where it is cleared.
  a.h.window->LastHostEdit()->setText(lastHost);
  FakeSaveDialog& dialog = FakeOf(a.windows->MainExport().Dialog());
  const QString path = a.h.folder.filePath(name);
  dialog.answers = {path};
  QTest::mouseClick(a.h.window->ExportButton(), Qt::LeftButton);

  if (outcome == "nothing") {
    // Without results the click must stop before the dialog, so the prepared answer stays unused.
    QVERIFY(dialog.openings.empty());
    QVERIFY(!QFile::exists(path));
    return;
  }
  QCOMPARE(dialog.openings.size(), std::size_t{1});
  QCOMPARE(dialog.FileName, QString());  // the main window empties it, also after a failure
  const std::string bytes = ReadBytes(path);
  QVERIFY(a.h.boxes.shown.empty());
  QCOMPARE(FileKind(bytes), outcome);
  if (outcome == "text") {
    // Expected bytes are in code page 936, with a bar after each field, the last one too. The bar
    // in host 2's name becomes the full-width bar A3 FC, which keeps the field count right. The
    // literal is split after \xFC because b and c are hex digits and would be read as part of the
    // escape.
    QCOMPARE(bytes, kHeaderLine936 + "1|192.0.2.1|" + kDisconnected936 + "|" + kNone936 + "|" +
                        kNone936 + "|\r\n" + "2|192.0.2.2|" + kConnected936 +
                        "|a\xA3\xFC"
                        "b,c|00-11-22-33-44-02|\r\n" +
                        "3|192.0.2.3|" + kConnected936 + "|host-3|00-11-22-33-44-03|\r\n" +
                        "4|192.0.2.4|" + kDisconnected936 + "|" + kNone936 + "|" + kNone936 +
                        "|\r\n");
  }
}

void SecondaryWindowsTest::failedMainExportIsToldInChinese_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("reason");
  QTest::addColumn<bool>("workbook");
  QTest::newRow("text into a missing folder")
      << "missing/r.txt" << QStringLiteral("文件或文件夹不存在") << false;
  QTest::newRow("xlsx into a missing folder")
      << "missing/r.xlsx" << QStringLiteral("文件或文件夹不存在") << true;
  QTest::newRow("xls onto a folder") << "d.xls" << QStringLiteral("是一个文件夹") << true;
}

// After a scan: the box names the file and the reason in the program's own
// words (as the command line does), after the fixed message of a workbook.
void SecondaryWindowsTest::failedMainExportIsToldInChinese() {
  QFETCH(QString, name);
  QFETCH(QString, reason);
  QFETCH(bool, workbook);
  Attached a;
  a.ScanOneToFour();
  // Only the row that saves onto a folder needs this one; the folder "missing" is never made,
  // which is what fails the other two rows.
  QVERIFY(QDir(a.h.folder.path()).mkpath(QStringLiteral("d.xls")));
  const QString path = a.h.folder.filePath(name);
  FakeOf(a.windows->MainExport().Dialog()).answers = {path};
  QTest::mouseClick(a.h.window->ExportButton(), Qt::LeftButton);

  QCOMPARE(a.h.boxes.shown.size(), std::size_t{1});
  const auto& box = a.h.boxes.shown.front();
  QCOMPARE(box.icon, ui::BoxIcon::Error);
  const QString told = path + QStringLiteral("：") + reason;
  if (workbook) {
    // The two kinds of export differ in the title as well: a workbook's box has none, a text
    // file's box has the program's.
    QCOMPARE(box.title, QString());
    QCOMPARE(box.text, QStringLiteral("无法创建Xls文件，请确认是否安装了EXCEL.\n") + told);
  } else {
    QCOMPARE(box.title, ui::kApplicationTitle);
    QCOMPARE(box.text, told);
  }
}

void SecondaryWindowsTest::classifiedRowsAreTheMainRowsOfTheirClass_data() {
  QTest::addColumn<bool>("answered");
  QTest::newRow("answered") << true;
  QTest::newRow("unreachable") << false;
}

// A name that reads like the start of another host's entry makes no row of
// its own: the classified export holds the main list's rows of the class,
// numbered within the class.
void SecondaryWindowsTest::classifiedRowsAreTheMainRowsOfTheirClass() {
  QFETCH(bool, answered);
  Attached a(QStringLiteral("10.77.0"), "a|b,10.77.0.250|phantom");
  a.ScanOneToFour();
  a.ClickLabel(answered ? a.h.window->ScannedCountLabel() : a.h.window->UnreachableCountLabel());
  views::ClassifiedWindow& classified = *a.windows->Classified();
  // The header and the two hosts of the class; a row made from the name would give 4.
  QCOMPARE(GridRows(classified).size(), 3);

  const auto mainLines =
      a.ExportedLines(a.h.window->ExportButton(), a.windows->MainExport().Dialog(), "main.txt");
  const auto classLines =
      a.ExportedLines(classified.ExportButton(), classified.ExportDialog(), "class.txt");
  const auto& records = *a.h.window->Results().Records();
  // One line per record after the header, which is why record i is matched with line i + 1 below.
  QCOMPARE(mainLines.size(), records.size() + 1);
  std::vector<std::string> expected{mainLines[0]};
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].Answered() != answered) continue;
    const std::string& line = mainLines[i + 1];
    expected.push_back(std::to_string(expected.size()) + line.substr(line.find('|')));
  }
  QCOMPARE(classLines, expected);
  QVERIFY(a.h.boxes.shown.empty());
}

QTEST_MAIN(SecondaryWindowsTest)
#include "tst_SecondaryWindows.moc"
