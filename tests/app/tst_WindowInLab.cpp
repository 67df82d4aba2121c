// The real window (its own echo component, the system's name, MAC and vendor
// lookups) scanning a LAN of network namespaces; started by
// window_lab_test.sh inside the scanner's namespace, as root or as an
// ordinary user. The range and what the list must show come from the
// environment:
//   ZARVENT_LAB_PREFIX, _FIRST, _LAST   the range typed into the fields
//   ZARVENT_LAB_EXPECTED   the rows (index, address, state, name, MAC) and counts
//   ZARVENT_LAB_VENDORS    each row's address and its MAC cell's tooltip
//   ZARVENT_LAB_KINDS      each row's address and its device kind line, if any
//   ZARVENT_LAB_CHANNEL    Datagram, Raw or Helper: the echo path (optional)
//   ZARVENT_LAB_NO_CAPABILITIES   1: no thread holds a capability during the
//                          scan, and a helper that sweeps for it is shut to us
//   ZARVENT_LAB_SHOT       a file for a picture of the window (optional)
//   ZARVENT_LAB_ROWS_OUT   a file for the rows and counts as shown, in the
//                          command line's text form (optional)
#include <dirent.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "DeviceTexts.h"
#include "EchoComponent.h"
#include "MainWindow.h"
#include "RecordingMessageBoxes.h"
#include "ResultListView.h"
#include "ScanTexts.h"

using namespace zarvent;

namespace {

QString ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<cannot read %1>").arg(path);
  return QString::fromUtf8(file.readAll());
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The lines that differ, each as wanted and as seen; empty when none do.
QString DifferingLines(const QString& seen, const QString& wanted) {
  const QStringList seenLines = seen.split(u'\n');
  const QStringList wantedLines = wanted.split(u'\n');
  QString differ;
  for (qsizetype i = 0; i < std::max(seenLines.size(), wantedLines.size()); ++i) {
    const QString s = seenLines.value(i, QStringLiteral("(no line)"));
    const QString w = wantedLines.value(i, QStringLiteral("(no line)"));
    if (s != w) differ += QStringLiteral("\n  wanted: %1\n  saw:    %2").arg(w, s);
  }
  return differ;
}

// Every row as the list holds it, then the two count labels.
QString ShownRows(const app::MainWindow& window) {
  QString shown;
  const QAbstractItemModel& rows = *window.ResultList()->model();
  for (int row = 0; row < rows.rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < rows.columnCount(); ++column)
      cells << rows.index(row, column).data().toString();
    shown += cells.join(u'\t') + "\n";
  }
  return shown + window.UnreachableCountLabel()->text() + "\n" +
         window.ScannedCountLabel()->text() + "\n";
}

// Each row's address and what hovering on its MAC cell shows, the row
// scrolled into view first, as a person would.
QString ShownMacTooltips(const app::MainWindow& window) {
  app::ResultListView* list = window.ResultList();
  QString shown;
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    list->scrollTo(list->model()->index(row, scan::kMacCell));
    const QPoint at = list->CellRects(row)[scan::kMacCell].center();
    const QString tip = list->viewport()->rect().contains(at)
                            ? list->ToolTipAt(at)
                            : QStringLiteral("<MAC cell not in view>");
    shown += list->model()->index(row, 1).data().toString() + "\t" + tip + "\n";
  }
  return shown;
}

// Each row's address, the presence its icon shows and the tooltip over its
// state cell.
QString ShownPresences(const app::MainWindow& window) {
  app::ResultListView* list = window.ResultList();
  QString shown;
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    list->scrollTo(list->model()->index(row, 2));
    const QPoint at = list->CellRects(row)[2].center();
    shown += list->model()->index(row, 1).data().toString() + "\t" +
             QString::number(list->model()->index(row, 0).data(app::kPresenceRole).toInt()) + "\t" +
             list->ToolTipAt(at) + "\n";
  }
  return shown;
}

// What ShownPresences must give for the expected rows: a silent row with a
// MAC is a host that answered ARP only; the row's kind line follows. Each run
// starts from an empty inventory, so every row with a MAC is a new device's.
QString ExpectedPresences(const QString& expectedRows, const QString& kindLines) {
  QMap<QString, QString> kinds;
  for (const QString& line : kindLines.split(u'\n')) {
    const QStringList cells = line.split(u'\t');
    if (cells.size() == 2 && !cells[1].isEmpty()) kinds[cells[0]] = cells[1];
  }
  QString wanted;
  for (const QString& line : expectedRows.split(u'\n')) {
    const QStringList cells = line.split(u'\t');
    if (cells.size() != 5) continue;
    scan::Presence presence = scan::Presence::Unreachable;
    QString tip;
    if (cells[2] == QStringLiteral("连接成功")) {
      presence = scan::Presence::Answered;
    } else if (cells[4] != QStringLiteral("无")) {
      presence = scan::Presence::ArpOnly;
      tip = QString::fromUtf8(scan::kArpOnlyText);
    }
    if (kinds.contains(cells[1])) tip += (tip.isEmpty() ? "" : "\n") + kinds[cells[1]];
    if (cells[4] != QStringLiteral("无"))
      tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) +
             QString::fromUtf8(views::kNewDeviceText);
    wanted += cells[1] + "\t" + QString::number(static_cast<int>(presence)) + "\t" + tip + "\n";
  }
  return wanted;
}

// Each thread's effective capabilities as /proc shows them, one line each,
// and the same lines with none held; scans run on threads of their own.
struct ThreadCapabilities {
  QString shown;
  QString wanted;
  int threads = 0;
};

ThreadCapabilities EffectiveCapabilitiesOfThreads() {
  static const QRegularExpression capEff(QStringLiteral("^CapEff:\\s*(\\S+)$"),
                                         QRegularExpression::MultilineOption);
  ThreadCapabilities caps;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const auto match = capEff.match(ReadAll(tasks.filePath(task + QStringLiteral("/status"))));
    const QString line = QStringLiteral("thread %1 CapEff: ").arg(task);
    caps.shown +=
        line + (match.hasMatch() ? match.captured(1) : QStringLiteral("(no line)")) + "\n";
    caps.wanted += line + QStringLiteral("0000000000000000\n");
    ++caps.threads;
  }
  return caps;
}

QString PathName(probe::EchoPath path) {
  switch (path) {
    case probe::EchoPath::Datagram:
      return QStringLiteral("Datagram");
    case probe::EchoPath::Raw:
      return QStringLiteral("Raw");
    case probe::EchoPath::Helper:
      return QStringLiteral("Helper");
  }
  return {};
}

// The helper that sweeps for the window, waited for up to two seconds: our
// child process running zarvent-icmp-helper. It holds no capability any
// more, and being non-dumpable, its descriptors are shut to its own user.
// What is wrong, or "".
QString HelperProblems() {
  static const QRegularExpression field(QStringLiteral("^(Name|PPid|CapEff):\\s*(\\S+)$"),
                                        QRegularExpression::MultilineOption);
  const QString self = QString::number(getpid());
  for (int tries = 0; tries < 200; ++tries) {
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QMap<QString, QString> status;
      for (auto m = field.globalMatch(ReadAll(proc.filePath(pid + QStringLiteral("/status"))));
           m.hasNext();) {
        const auto match = m.next();
        status[match.captured(1)] = match.captured(2);
      }
      if (status.value(QStringLiteral("PPid")) != self ||
          status.value(QStringLiteral("Name")) != QStringLiteral("zarvent-icmp-he") ||
          status.value(QStringLiteral("CapEff")) != QStringLiteral("0000000000000000"))
        continue;
      DIR* fds = opendir(qPrintable(proc.filePath(pid + QStringLiteral("/fd"))));
      if (!fds && errno == EACCES) return {};
      if (fds) closedir(fds);
      return QStringLiteral("the helper's descriptors are open to us (/proc/%1/fd)").arg(pid);
    }
    QTest::qWait(10);
  }
  return QStringLiteral("no helper without capabilities came to sweep");
}

}  // namespace

class WindowInLabTest : public QObject {
  Q_OBJECT
 private slots:
  void scanShowsTheLab();
};

void WindowInLabTest::scanShowsTheLab() {
  const QString expectedPath = qEnvironmentVariable("ZARVENT_LAB_EXPECTED");
  if (expectedPath.isEmpty()) QSKIP("runs inside the lab only (window_lab_test.sh)");
  const QString expected = ReadAll(expectedPath);
  const QString expectedTooltips = ReadAll(qEnvironmentVariable("ZARVENT_LAB_VENDORS"));

  ui::RecordingMessageBoxes boxes;
  app::MainWindowServices services = app::MainWindowServices::System(boxes);
  std::vector<QString> started;
  services.startDetached = [&](const QString& program) { started.push_back(program); };
  services.openUrl = [](const QUrl&) { return true; };
  // An inventory of this run's own: every run starts from an empty one.
  QTemporaryDir state;
  QVERIFY(state.isValid());
  services.inventoryPath = [path = state.filePath(QStringLiteral("devices.db")).toStdString()] {
    return path;
  };
  std::unique_ptr<app::MainWindow> made;
  try {
    made = std::make_unique<app::MainWindow>(services);
  } catch (const app::EchoUnavailable& e) {
    QFAIL(qPrintable(QStringLiteral("no ICMP socket: ") + Text(e.Reason().Message())));
  }
  app::MainWindow& window = *made;
  QVERIFY(window.Echo());
  const QString channel = qEnvironmentVariable("ZARVENT_LAB_CHANNEL");
  if (!channel.isEmpty()) QCOMPARE(PathName(window.Echo()->Path()), channel);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  window.PrefixEdit()->setText(qEnvironmentVariable("ZARVENT_LAB_PREFIX"));
  window.FirstHostEdit()->setText(qEnvironmentVariable("ZARVENT_LAB_FIRST"));
  window.LastHostEdit()->setText(qEnvironmentVariable("ZARVENT_LAB_LAST"));
  window.LastHostEdit()->setFocus();
  QTest::keyClick(window.LastHostEdit(), Qt::Key_Return);
  QVERIFY(window.ScanRunning());
  if (qEnvironmentVariable("ZARVENT_LAB_NO_CAPABILITIES") == QStringLiteral("1")) {
    const ThreadCapabilities capabilities = EffectiveCapabilitiesOfThreads();
    QVERIFY(window.ScanRunning());  // the threads were read while it ran
    QVERIFY(capabilities.threads > 0);
    const QString capabilitiesDiffer = DifferingLines(capabilities.shown, capabilities.wanted);
    QVERIFY2(capabilitiesDiffer.isEmpty(), qPrintable(capabilitiesDiffer));
    if (window.Echo()->Path() == probe::EchoPath::Helper) {
      const QString helper = HelperProblems();
      QVERIFY2(helper.isEmpty(), qPrintable(helper));
    }
  }
  QTRY_VERIFY_WITH_TIMEOUT(!window.ScanRunning(), 180000);
  QTRY_VERIFY(window.InventoryIdle());
  QVERIFY(window.Changes());

  const QString rowsOut = qEnvironmentVariable("ZARVENT_LAB_ROWS_OUT");
  if (!rowsOut.isEmpty()) {
    QFile file(rowsOut);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(ShownRows(window).toUtf8()) >= 0);
  }
  QVERIFY2(boxes.shown.empty(), boxes.shown.empty() ? "" : qPrintable(boxes.shown[0].text));
  QVERIFY(window.windowTitle().endsWith(QStringLiteral("  检测结束")));
  const QString rowsDiffer = DifferingLines(ShownRows(window), expected);
  QVERIFY2(rowsDiffer.isEmpty(), qPrintable(rowsDiffer));
  QCOMPARE(window.Results().Records()->size(),
           static_cast<std::size_t>(window.ResultList()->model()->rowCount()));
  const QString tooltipsDiffer = DifferingLines(ShownMacTooltips(window), expectedTooltips);
  QVERIFY2(tooltipsDiffer.isEmpty(), qPrintable(tooltipsDiffer));
  const QString presencesDiffer = DifferingLines(
      ShownPresences(window),
      ExpectedPresences(expected, ReadAll(qEnvironmentVariable("ZARVENT_LAB_KINDS"))));
  QVERIFY2(presencesDiffer.isEmpty(), qPrintable(presencesDiffer));

  const QString shot = qEnvironmentVariable("ZARVENT_LAB_SHOT");
  if (!shot.isEmpty()) QVERIFY(window.grab().save(shot));
  QVERIFY(started.empty());
}

QTEST_MAIN(WindowInLabTest)
#include "tst_WindowInLab.moc"
