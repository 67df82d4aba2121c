// The export entry with a fake dialog: the guard, cancelling, the name that
// picks the file kind, the dialog's folder and name afterwards, the failure
// boxes; the real dialog's settings, the kind chosen in it with the name typed
// into it, and the folder it reopens in.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "ApplicationTitle.h"
#include "ExportBytes.h"
#include "ExportEntry.h"
#include "FakeSaveDialog.h"
#include "QtSaveDialog.h"
#include "RecordingMessageBoxes.h"

using namespace zarvent;
using namespace zarvent::testing;
using zarvent::views::ExportWindow;

// Runs ExportEntry from the call to the finished file and checks what reached the disk, which
// boxes were shown and what the dialog holds afterwards. Most tests use a Fixture, whose fake
// dialog answers from a list and whose boxes are recorded. Later tests put Qt's own file dialog
// behind the entry; it blocks while open, so a timer queued before the call answers it from inside
// its event loop. FileName and InitialDir carry over from one run to the next, which is why they
// are checked after success, cancel and failure. The declaration here lets the window kind be a
// table column.
Q_DECLARE_METATYPE(zarvent::views::ExportWindow)
Q_DECLARE_METATYPE(zarvent::ui::BoxIcon)

namespace {

const exporting::Grid kHeaderOnly{{"序号", "IP地址", "状态", "计算机名称", "Mac地址"}};
const exporting::Grid kTwoHosts{
    {"序号", "IP地址", "状态", "计算机名称", "Mac地址"},
    {"1", "192.0.2.1", "连接成功", "PC-A", "00-11-22-AA-BB-CC"},
    {"2", "192.0.2.2", "网络断开", "无", "无"},
};
// In the host rows each cell is followed by |, the last one included, and each row ends in CR LF.
const std::string kTwoHostsText = kHeaderLine936 + "1|192.0.2.1|" + kConnected936 +
                                  "|PC-A|00-11-22-AA-BB-CC|\r\n" + "2|192.0.2.2|" +
                                  kDisconnected936 + "|" + kNone936 + "|" + kNone936 + "|\r\n";

// Members are destroyed in reverse order, so the entry goes first, while the boxes and the owner
// it was given still exist. The QWidget member means a Fixture can only be built once a
// QApplication exists.
struct Fixture {
  ui::RecordingMessageBoxes boxes;
  QTemporaryDir folder;  // where the files go
  QWidget owner;
  // Not owned: the fake belongs to the entry, so this pointer is valid only as long as the entry
  // lives.
  FakeSaveDialog* dialog = nullptr;
  std::unique_ptr<views::ExportEntry> entry;

  explicit Fixture(ExportWindow window = ExportWindow::Classified) {
    auto fake = std::make_unique<FakeSaveDialog>();
    // The pointer has to be taken before the move below, which leaves fake empty.
    dialog = fake.get();
    entry = std::make_unique<views::ExportEntry>(window, std::move(fake), boxes);
  }

  void Run(const exporting::Grid& grid) {
    // The rows are handed over through a function, so the entry decides when to read them.
    entry->Run(&owner, [&] { return views::ExportSource{grid, std::nullopt}; });
  }
};

}  // namespace

class ExportEntryTest : public QObject {
  Q_OBJECT
 private slots:
  void nothingWithoutResultRows_data();
  void nothingWithoutResultRows();
  void cancelChangesNothing();
  void nameChoosesFileKind_data();
  void nameChoosesFileKind();
  void failures_data();
  void failures();
  void nameKeptAfterFailureOpensNextDialog();
  void nextDialogOpensInFolderOfLastExport();
  void resultsArrivingWhileDialogOpenAreWritten();
  void realDialogSettings();
  void realDialogAnswers_data();
  void realDialogAnswers();
  void realDialogKindAndTypedName_data();
  void realDialogKindAndTypedName();
  void realDialogAsksAboutTheFileWithTheKindsExtension();
};

void ExportEntryTest::nothingWithoutResultRows_data() {
  QTest::addColumn<ExportWindow>("window");
  QTest::addColumn<bool>("headerRow");
  QTest::newRow("main, header row only") << ExportWindow::Main << true;
  QTest::newRow("classified, header row only") << ExportWindow::Classified << true;
  QTest::newRow("classified, no rows at all") << ExportWindow::Classified << false;
}

void ExportEntryTest::nothingWithoutResultRows() {
  QFETCH(ExportWindow, window);
  QFETCH(bool, headerRow);
  Fixture f(window);
  // An answer is ready although no dialog may open. If the guard let the run through, the fake
  // could return this path and the folder check at the end would catch the file as well.
  f.dialog->answers = {f.folder.filePath("r.txt")};
  f.Run(headerRow ? kHeaderOnly : exporting::Grid{});
  QVERIFY(f.dialog->openings.empty());
  QVERIFY(f.boxes.shown.empty());
  QCOMPARE(f.dialog->InitialDir, QString());
  QVERIFY(QDir(f.folder.path()).isEmpty());
}

void ExportEntryTest::cancelChangesNothing() {
  Fixture f;
  // A name set beforehand makes "left alone" distinguishable from "cleared".
  f.dialog->FileName = QStringLiteral("früher.txt");
  // An answer without a value stands for cancelling.
  f.dialog->answers = {std::nullopt};
  f.Run(kTwoHosts);
  QCOMPARE(f.dialog->openings.size(), std::size_t{1});
  QCOMPARE(f.dialog->FileName, QStringLiteral("früher.txt"));
  QCOMPARE(f.dialog->InitialDir, QString());  // only a confirmed dialog moves it
  QVERIFY(f.boxes.shown.empty());
  QVERIFY(QDir(f.folder.path()).isEmpty());
}

void ExportEntryTest::nameChoosesFileKind_data() {
  QTest::addColumn<ExportWindow>("window");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::newRow(".txt") << ExportWindow::Classified << "r.txt"
                        << "text";
  QTest::newRow(".txt, main window") << ExportWindow::Main << "r.txt"
                                     << "text";
  // The match for text is case-sensitive, while .XLS further down still counts as .xls. Every name
  // in this table that is neither becomes an xlsx workbook.
  QTest::newRow(".TXT is no text file") << ExportWindow::Classified << "r.TXT"
                                        << "xlsx";
  QTest::newRow(".Txt is no text file") << ExportWindow::Main << "r.Txt"
                                        << "xlsx";
  QTest::newRow(".txt.bak") << ExportWindow::Classified << "r.txt.bak"
                            << "xlsx";
  QTest::newRow(".xls") << ExportWindow::Classified << "r.xls"
                        << "xls";
  QTest::newRow(".XLS, main window") << ExportWindow::Main << "r.XLS"
                                     << "xls";
  QTest::newRow(".xlsx") << ExportWindow::Main << "r.xlsx"
                         << "xlsx";
  // Looking for the last dot in the whole path would find the one in "d.txt" and choose text. Only
  // the file name may count.
  QTest::newRow("dot in the folder, none in the name") << ExportWindow::Classified << "d.txt/r"
                                                       << "xlsx";
}

void ExportEntryTest::nameChoosesFileKind() {
  QFETCH(ExportWindow, window);
  QFETCH(QString, name);
  QFETCH(QString, kind);
  Fixture f(window);
  // Needed by the row "d.txt/r" but made for every row. The listing below asks for files only, so
  // this folder does not show up in it.
  QVERIFY(QDir(f.folder.path()).mkpath("d.txt"));
  const QString path = f.folder.filePath(name);
  f.dialog->answers = {path};
  f.Run(kTwoHosts);

  QVERIFY(f.boxes.shown.empty());
  const std::string bytes = ReadBytes(path);
  // The kind is read from the bytes written, not from the name, so a workbook saved under a wrong
  // extension would be noticed.
  QCOMPARE(FileKind(bytes), kind);
  if (kind == "text") QCOMPARE(bytes, kTwoHostsText);
  // Written under the very name chosen, and nothing else beside it.
  QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{QFileInfo(path).fileName()});
  // Success clears the name and moves the folder to where the file went; for "d.txt/r" that is the
  // subfolder d.txt.
  QCOMPARE(f.dialog->FileName, QString());
  QCOMPARE(f.dialog->InitialDir, QFileInfo(path).absolutePath());
}

void ExportEntryTest::failures_data() {
  QTest::addColumn<ExportWindow>("window");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("title");
  // Empty for text files, which have no fixed first line; the check then looks for the path in the
  // box instead.
  QTest::addColumn<QString>("firstLine");
  QTest::addColumn<QString>("reasonHas");
  // After a failed text file both windows keep the name. After a failed workbook the classified
  // window keeps it and the main window clears it.
  QTest::addColumn<bool>("nameKept");

  const QString workbook = QStringLiteral("无法创建Xls文件，请确认是否安装了EXCEL.");
  // The program's own words for ENOENT, never the C library's English.
  const QString missing = QStringLiteral("文件或文件夹不存在");
  // Text: the application's report of a failed command, naming the file and the reason.
  QTest::newRow("classified, text into a missing folder")
      << ExportWindow::Classified << "missing/r.txt" << ui::kApplicationTitle << "" << missing
      << true;
  QTest::newRow("main, text into a missing folder")
      << ExportWindow::Main << "missing/r.txt" << ui::kApplicationTitle << "" << missing << true;
  // Workbooks: the fixed message, empty title; the classified window keeps the name.
  QTest::newRow("classified, xls into a missing folder")
      << ExportWindow::Classified << "missing/r.xls"
      << "" << workbook << missing << true;
  QTest::newRow("classified, xlsx into a missing folder")
      << ExportWindow::Classified << "missing/r.xlsx"
      << "" << workbook << missing << true;
  QTest::newRow("main, xls into a missing folder") << ExportWindow::Main << "missing/r.xls"
                                                   << "" << workbook << missing << false;
}

void ExportEntryTest::failures() {
  QFETCH(ExportWindow, window);
  QFETCH(QString, name);
  QFETCH(QString, title);
  QFETCH(QString, firstLine);
  QFETCH(QString, reasonHas);
  QFETCH(bool, nameKept);
  Fixture f(window);
  const QString path = f.folder.filePath(name);
  // The folder "missing" is never created, so opening the file fails with ENOENT.
  f.dialog->answers = {path};
  f.Run(kTwoHosts);

  QCOMPARE(f.boxes.shown.size(), std::size_t{1});
  const auto& box = f.boxes.shown.front();
  // The box must belong to the widget passed to Run.
  QCOMPARE(box.owner.data(), &f.owner);
  QCOMPARE(box.title, title);
  QCOMPARE(box.icon, ui::BoxIcon::Error);
  // The reason stands on the last line, for workbooks after the fixed message and for text files
  // possibly alone, so the checks below use lines.back().
  const QStringList lines = box.text.split('\n');
  if (firstLine.isEmpty()) {
    QVERIFY2(box.text.contains(path), qPrintable(box.text));
  } else {
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], firstLine);
  }
  QVERIFY2(lines.back().contains(reasonHas), qPrintable(box.text));
  // The reason as the command line prints it: the file, then the program's
  // words, never the C library's.
  QCOMPARE(lines.back(), path + QStringLiteral("：") + reasonHas);
  QVERIFY2(!box.text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(box.text));
  QCOMPARE(f.dialog->FileName, nameKept ? path : QString());
  QCOMPARE(f.dialog->InitialDir, QString());  // nothing written there
  // Neither a part of a file nor the missing folder itself may have been created.
  QVERIFY(QDir(f.folder.path()).isEmpty());
}

void ExportEntryTest::nameKeptAfterFailureOpensNextDialog() {
  Fixture f(ExportWindow::Classified);
  const QString bad = f.folder.filePath("missing/r.xls");
  const QString good = f.folder.filePath("r.txt");
  // One answer for each run: the first fails, the second succeeds.
  f.dialog->answers = {bad, good};
  f.Run(kTwoHosts);
  f.Run(kTwoHosts);
  QCOMPARE(f.dialog->openings.size(), std::size_t{2});
  QCOMPARE(f.dialog->openings[0].fileName, QString());
  QCOMPARE(f.dialog->openings[0].initialDir, QString());
  // The second dialog opens with the full path that failed, while the folder is still unset
  // because nothing was written.
  QCOMPARE(f.dialog->openings[1].fileName, bad);
  QCOMPARE(f.dialog->openings[1].initialDir, QString());
  QCOMPARE(ReadBytes(good), kTwoHostsText);
  // The successful second run clears the name that the failure had kept.
  QCOMPARE(f.dialog->FileName, QString());
}

// Each export moves the next dialog to the folder it wrote in, never to the
// program's folder; a cancel or a failure leaves it where it was.
void ExportEntryTest::nextDialogOpensInFolderOfLastExport() {
  Fixture f(ExportWindow::Main);
  QVERIFY(QDir(f.folder.path()).mkpath("a"));
  QVERIFY(QDir(f.folder.path()).mkpath("b/c"));
  // Four answers for five runs: two exports, a cancel and a failure. The fifth run matters only
  // for its opening, which shows where the failure left the dialog.
  f.dialog->answers = {f.folder.filePath("a/r.txt"), f.folder.filePath("b/c/r.xlsx"), std::nullopt,
                       f.folder.filePath("missing/r.xls")};
  for (int run = 0; run < 5; ++run) f.Run(kTwoHosts);
  QCOMPARE(f.dialog->openings.size(), std::size_t{5});
  const QString folderC = QDir(f.folder.filePath("b/c")).absolutePath();
  // What each opening should see: nothing at first, then a after the first export, b/c after the
  // second, and b/c twice more because the cancel and the failure do not move it.
  const QStringList expected{QString(), QDir(f.folder.filePath("a")).absolutePath(), folderC,
                             folderC, folderC};
  for (int run = 0; run < 5; ++run)
    QCOMPARE(f.dialog->openings[std::size_t(run)].initialDir, expected[run]);
  QCOMPARE(FileKind(ReadBytes(f.folder.filePath("b/c/r.xlsx"))), QStringLiteral("xlsx"));
}

void ExportEntryTest::resultsArrivingWhileDialogOpenAreWritten() {
  Fixture f(ExportWindow::Main);
  // Starts with the header and one host, enough to pass the guard that stops a grid without result
  // rows.
  exporting::Grid grid{kTwoHosts[0], kTwoHosts[1]};
  // The second host is added while the dialog is open. It can reach the file only if the rows are
  // read after the dialog closes, so reading them once before opening would fail this test.
  f.dialog->whileOpen = [&] { grid.push_back(kTwoHosts[2]); };
  const QString path = f.folder.filePath("r.txt");
  f.dialog->answers = {path};
  f.entry->Run(&f.owner, [&] { return views::ExportSource{grid, 3}; });
  QCOMPARE(ReadBytes(path), kTwoHostsText);
}

void ExportEntryTest::realDialogSettings() {
  QFileDialog dialog;
  // Only the settings are checked here; the dialog is never shown.
  views::ConfigureExportDialog(dialog);
  QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
  QCOMPARE(dialog.defaultSuffix(), QStringLiteral("txt"));
  // With this option set, Qt would replace an existing file without asking.
  QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
  QCOMPARE(dialog.nameFilters().size(), 3);
  // The three choices as the user reads them.
  auto* kinds = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  QVERIFY(kinds);
  QStringList shown;
  for (int i = 0; i < kinds->count(); ++i) shown << kinds->itemText(i);
  QCOMPARE(shown, (QStringList{"TextFile(*.txt)", "Excel2003格式文件", "Excel2007格式文件"}));
  QCOMPARE(kinds->currentIndex(), 0);
  // The list shows each filter without its last bracket. The first filter carries its pattern
  // twice so that one copy stays visible: "TextFile(*.txt) (*.txt)" reads "TextFile(*.txt)". The
  // extra parentheses keep the commas of the list from splitting the macro's arguments.
  QCOMPARE(dialog.nameFilters(),
           (QStringList{"TextFile(*.txt) (*.txt)", "Excel2003格式文件 (*.xls)",
                        "Excel2007格式文件 (*.xlsx)"}));
}

void ExportEntryTest::realDialogAnswers_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("typed");  // empty: cancelled
  QTest::addColumn<QString>("after");
  QTest::newRow("name without extension gets .txt") << ""
                                                    << "r"
                                                    << "r.txt";
  QTest::newRow("workbook name as typed") << ""
                                          << "r.xls"
                                          << "r.xls";
  QTest::newRow("upper-case extension as typed") << ""
                                                 << "r.TXT"
                                                 << "r.TXT";
  QTest::newRow("cancelled keeps the earlier name") << "alt.xls"
                                                    << ""
                                                    << "alt.xls";
}

// Qt's dialog, answered by the test as a person would: it opens in the
// folder and with the name it was given and hands back the full name.
void ExportEntryTest::realDialogAnswers() {
  QFETCH(QString, before);
  QFETCH(QString, typed);
  QFETCH(QString, after);
  QTemporaryDir folder;
  views::QtSaveDialog dialog;
  dialog.InitialDir = folder.path();
  // filePath of an empty name would give the folder path, not an empty name, so that case is
  // handled apart.
  dialog.FileName = before.isEmpty() ? QString() : folder.filePath(before);
  QString openedIn;
  QString nameShown;
  bool found = false;
  // The timer cannot fire before an event loop runs, which first happens inside Execute. By then
  // the dialog is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* nameEdit = shown ? shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!nameEdit) {
      // Without this, Execute would wait forever for an answer.
      if (shown) shown->reject();
      return;
    }
    // Recorded here and checked after Execute, because a failing QVERIFY inside the lambda would
    // only leave the lambda.
    found = true;
    openedIn = shown->directory().absolutePath();
    nameShown = nameEdit->text();
    if (typed.isEmpty()) {
      shown->reject();
    } else {
      nameEdit->setText(typed);
      // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
      // dialog's own version still runs and adds the default extension.
      static_cast<QDialog*>(shown)->accept();
    }
  });
  const bool confirmed = dialog.Execute(nullptr);
  QVERIFY(found);
  QCOMPARE(openedIn, QDir(folder.path()).absolutePath());
  QCOMPARE(nameShown, before);
  QCOMPARE(confirmed, !typed.isEmpty());
  // For the cancelled row typed is empty and after equals before, so this checks that the earlier
  // name is untouched.
  QCOMPARE(dialog.FileName, folder.filePath(after));
}

void ExportEntryTest::realDialogKindAndTypedName_data() {
  QTest::addColumn<int>("choice");  // the file type picked, 0 to 2
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("saved");
  QTest::addColumn<QString>("kind");
  // The chosen kind only supplies an extension when none is typed. A typed extension stays and
  // alone decides the format, so "r.txt" with Excel2003 chosen is a text file and "r.csv" with
  // text chosen is an xlsx workbook.
  QTest::newRow("text, no extension") << 0 << "r"
                                      << "r.txt"
                                      << "text";
  QTest::newRow("Excel2003, no extension") << 1 << "r"
                                           << "r.xls"
                                           << "xls";
  QTest::newRow("Excel2007, no extension") << 2 << "r"
                                           << "r.xlsx"
                                           << "xlsx";
  QTest::newRow("Excel2003, typed .txt") << 1 << "r.txt"
                                         << "r.txt"
                                         << "text";
  QTest::newRow("Excel2007, typed .xls") << 2 << "r.xls"
                                         << "r.xls"
                                         << "xls";
  QTest::newRow("text, typed .xlsx") << 0 << "r.xlsx"
                                     << "r.xlsx"
                                     << "xlsx";
  QTest::newRow("Excel2003, typed .TXT") << 1 << "r.TXT"
                                         << "r.TXT"
                                         << "xlsx";
  QTest::newRow("text, typed other extension") << 0 << "r.csv"
                                               << "r.csv"
                                               << "xlsx";
  QTest::newRow("Excel2007, Chinese name") << 2 << "结果"
                                           << "结果.xlsx"
                                           << "xlsx";
}

// Qt's dialog with the export behind it, answered as a person would: the
// kind picked from the list with the keyboard, then a name typed into a
// subfolder. The file is saved under the name the table gives, in the format
// its extension names, and the next dialog opens in that subfolder.
void ExportEntryTest::realDialogKindAndTypedName() {
  QFETCH(int, choice);
  QFETCH(QString, typed);
  QFETCH(QString, saved);
  QFETCH(QString, kind);
  ui::RecordingMessageBoxes boxes;
  QTemporaryDir folder;
  QVERIFY(QDir(folder.path()).mkpath("sub"));
  // The entry owns the dialog, so the test reaches it through Dialog() to set the folder.
  views::ExportEntry entry(ExportWindow::Main, std::make_unique<views::QtSaveDialog>(), boxes);
  entry.Dialog().InitialDir = folder.path();
  QWidget owner;

  QString openedIn;
  bool answered = false;
  // Queues the answer for the next dialog and returns at once. It must be called before run, which
  // does not return until the dialog closes.
  auto answer = [&](bool save) {
    // save is captured by value because the parameter is gone when the timer fires; the other
    // captures live until the end of the test.
    QTimer::singleShot(0, [&, save] {
      auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* nameEdit =
          shown ? shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      auto* kinds = shown ? shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
      if (!nameEdit || !kinds) {
        if (shown) shown->reject();
        return;
      }
      answered = true;
      openedIn = shown->directory().absolutePath();
      if (!save) {
        shown->reject();
        return;
      }
      // The list starts at the first kind, so choice key presses reach the wanted one. A key press
      // makes the list emit activated, as a user's choice does; setCurrentIndex would not.
      for (int step = 0; step < choice; ++step) QTest::keyClick(kinds, Qt::Key_Down);
      // A relative name is taken from the folder the dialog shows, so the file lands in sub.
      nameEdit->setText(QStringLiteral("sub/") + typed);
      static_cast<QDialog*>(shown)->accept();
    });
  };
  auto run = [&] {
    entry.Run(&owner, [] { return views::ExportSource{kTwoHosts, std::nullopt}; });
  };

  answer(true);
  run();
  QVERIFY(answered);
  QCOMPARE(openedIn, QDir(folder.path()).absolutePath());
  QVERIFY(boxes.shown.empty());
  const QDir sub(folder.filePath("sub"));
  // Exactly one file, so a second one with a missing or doubled extension would fail here.
  QCOMPARE(sub.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{saved});
  QCOMPARE(FileKind(ReadBytes(sub.filePath(saved))), kind);

  // Reset so that the check below proves the second dialog was reached too. That dialog is
  // cancelled, as only the folder it opens in matters.
  answered = false;
  answer(false);
  run();
  QVERIFY(answered);
  QCOMPARE(openedIn, sub.absolutePath());
}

// The extension comes before the question: a name typed without one, with
// Excel2003格式文件 chosen, asks about replacing the existing r.xls, and
// saying no writes nothing.
void ExportEntryTest::realDialogAsksAboutTheFileWithTheKindsExtension() {
  ui::RecordingMessageBoxes boxes;
  QTemporaryDir folder;
  {
    // The inner scope closes the file, so its content is on disk before the dialog looks at it.
    QFile old(folder.filePath("r.xls"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  views::ExportEntry entry(ExportWindow::Main, std::make_unique<views::QtSaveDialog>(), boxes);
  entry.Dialog().InitialDir = folder.path();
  QWidget owner;
  QString question;
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* nameEdit = shown ? shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    auto* kinds = shown ? shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
    if (!nameEdit || !kinds) {
      if (shown) shown->reject();
      return;
    }
    // One step down from the text kind selects Excel2003, which should turn "r" into "r.xls".
    QTest::keyClick(kinds, Qt::Key_Down);
    nameEdit->setText(QStringLiteral("r"));
    // Must be queued before accept, because accept opens the question and does not return until it
    // is answered. This timer then fires inside the question's own event loop.
    QTimer::singleShot(0, [&] {
      // If no question appears, the text stays empty and the check for r.xls after the run fails.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        question = box->text();
        if (QAbstractButton* no = box->button(QMessageBox::No))
          no->click();
        else
          box->reject();
      }
    });
    static_cast<QDialog*>(shown)->accept();
    // After a no the file dialog stays open, and Run would not return. Rejecting it ends the run
    // as a cancel.
    if (shown->isVisible()) shown->reject();
  });
  entry.Run(&owner, [] { return views::ExportSource{kTwoHosts, std::nullopt}; });
  QVERIFY2(question.contains(QStringLiteral("r.xls")), qPrintable(question));
  // The old content proves that nothing was written over it, and the listing below that nothing
  // was saved as plain "r" or "r.txt".
  QCOMPARE(ReadBytes(folder.filePath("r.xls")), std::string("old"));
  QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"r.xls"});
  QVERIFY(boxes.shown.empty());
}

// Creates the QApplication that the widgets and dialogs in these tests need.
QTEST_MAIN(ExportEntryTest)
#include "tst_ExportEntry.moc"
