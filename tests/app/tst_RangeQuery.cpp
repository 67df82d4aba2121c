// The query command's checks through the real fields and button: which box,
// which field gets the focus, and that a rejected range starts nothing.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "MainWindowHarness.h"
#include "ResultListView.h"

using namespace zarvent;
using namespace zarvent::testing;

// Types ranges into the real fields, clicks the query button and looks at what follows. A rejected
// range must give one error box, move the focus and leave the prober untouched; an accepted one
// must give a record for each address in order. The checks run within the click, so boxes can be
// read straight after it, while results need a wait for the scan to end. The last test joins both
// paths, with a rejected query after a finished scan.
class RangeQueryTest : public QObject {
  Q_OBJECT
 private slots:
  void rejectedRange_data();
  void rejectedRange();
  void acceptedRange_data();
  void acceptedRange();
  void rejectionAfterScanEmptiesTheStoreButKeepsTheRows();
};

void RangeQueryTest::rejectedRange_data() {
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("focus");

  // The three fields are empty, yet the box speaks of the prefix: that check comes before the ones
  // on the hosts.
  QTest::newRow("all empty") << ""
                             << ""
                             << ""
                             << "IP地址不能为空!"
                             << "Edit_ip";
  // Blanks are trimmed before the test for emptiness, so a prefix of a space and a tab counts as
  // empty.
  QTest::newRow("blanks only in prefix") << "  \t"
                                         << "1"
                                         << "2"
                                         << "IP地址不能为空!"
                                         << "Edit_ip";
  // With both hosts missing, the focus goes to the first of them; the next row shows it going to
  // the second when that alone is empty.
  QTest::newRow("both hosts empty") << "192.168.1"
                                    << ""
                                    << ""
                                    << "IP后缀地址不能为空!"
                                    << "Edit1";
  QTest::newRow("last host empty") << "192.168.1"
                                   << "1"
                                   << ""
                                   << "IP后缀地址不能为空!"
                                   << "Edit2";
  QTest::newRow("first host a1") << "192.168.1"
                                 << "a1"
                                 << "5"
                                 << "请输入数字!"
                                 << "Edit1";
  // A sign is refused although many integer parsers would read +5 as 5: the hosts must consist of
  // digits.
  QTest::newRow("last host +5") << "192.168.1"
                                << "1"
                                << "+5"
                                << "请输入数字!"
                                << "Edit2";
  // This character is a decimal digit in Unicode, and QChar::isDigit() would accept it. The row
  // holds the check to the digits 0 to 9.
  QTest::newRow("full-width digit") << "192.168.1"
                                    << "１"
                                    << "5"
                                    << "请输入数字!"
                                    << "Edit1";
  // 256 is one past the largest value of an address part. Both hosts hold it, so the order of the
  // two cannot be the reason for the rejection. The focus goes to the prefix field, although the
  // host is at fault.
  QTest::newRow("first host 256") << "192.168.1"
                                  << "256"
                                  << "256"
                                  << "请输入合法的IP地址!"
                                  << "Edit_ip";
  QTest::newRow("last host 300") << "192.168.1"
                                 << "1"
                                 << "300"
                                 << "请输入合法的IP地址!"
                                 << "Edit_ip";
  QTest::newRow("two-part prefix") << "192.168"
                                   << "1"
                                   << "2"
                                   << "请输入合法的IP地址!"
                                   << "Edit_ip";
  QTest::newRow("four-part prefix") << "192.168.1.1"
                                    << "1"
                                    << "2"
                                    << "请输入合法的IP地址!"
                                    << "Edit_ip";
  // Splitting at the dots gives three parts here, so counting them is not enough: an empty part
  // must be refused too.
  QTest::newRow("empty part") << "192..1"
                              << "1"
                              << "2"
                              << "请输入合法的IP地址!"
                              << "Edit_ip";
  // Blanks are trimmed at the ends of the field but not inside the prefix.
  QTest::newRow("blank before a dot") << "192 .168.1"
                                      << "1"
                                      << "2"
                                      << "请输入合法的IP地址!"
                                      << "Edit_ip";
  // Both hosts are valid on their own, so this row reaches the comparison of the two. Equal hosts
  // pass, as the row with 5 and 5 among the accepted ranges shows.
  QTest::newRow("end before start") << "192.168.1"
                                    << "20"
                                    << "10"
                                    << "结束IP地址应大于起始IP地址!"
                                    << "Edit1";
}

void RangeQueryTest::rejectedRange() {
  QFETCH(QString, prefix);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QString, message);
  QFETCH(QString, focus);

  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  h.Fill(prefix, first, last);
  // Kept from before the click, to show later that a rejected query leaves the caption alone.
  QString caption = window.windowTitle();
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);

  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  QCOMPARE(h.boxes.shown[0].text, message);
  QCOMPARE(h.boxes.shown[0].title, QStringLiteral("错误"));
  QCOMPARE(h.boxes.shown[0].icon, ui::BoxIcon::Error);
  QCOMPARE(h.boxes.shown[0].owner.data(), &window);
  // Without this check, a window that has no focused child would crash the next line instead of
  // failing the test.
  QVERIFY(window.focusWidget());
  QCOMPARE(window.focusWidget()->objectName(), focus);
  QVERIFY(!window.ScanRunning());
  QCOMPARE(window.windowTitle(), caption);
  // The prober counts its sweeps, so zero shows that the rejection came before the network was
  // touched.
  QCOMPARE(h.prober.sweeps.load(), 0);
}

void RangeQueryTest::acceptedRange_data() {
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QStringList>("addresses");

  QTest::newRow("blanks around every field")
      << " 192.168.1 "
      << "\t1 "
      << " 3" << QStringList{"192.168.1.1", "192.168.1.2", "192.168.1.3"};
  // 008 is not a valid octal number, so this row fails if the hosts are read with C's octal prefix
  // rule. The addresses carry the plain numbers 7 and 8.
  QTest::newRow("leading zeros") << "10.0.0"
                                 << "007"
                                 << "008" << QStringList{"10.0.0.7", "10.0.0.8"};
  QTest::newRow("one address") << "10.0.0"
                               << "5"
                               << "5" << QStringList{"10.0.0.5"};
  // A hexadecimal part passes the check, and the text goes into the address unchanged; it is not
  // rewritten as 192.
  QTest::newRow("prefix kept as typed") << "0xC0.168.1"
                                        << "5"
                                        << "5" << QStringList{"0xC0.168.1.5"};
}

void RangeQueryTest::acceptedRange() {
  QFETCH(QString, prefix);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QStringList, addresses);

  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  h.Fill(prefix, first, last);
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QVERIFY(h.boxes.shown.empty());
  // Keeps the event loop running until the scan ends or the time limit passes. The records are
  // complete only after that.
  QTRY_VERIFY(!window.ScanRunning());

  const auto& records = *window.Results().Records();
  // The sizes are compared first, so the loop below cannot read past the end of the records.
  QCOMPARE(static_cast<qsizetype>(records.size()), addresses.size());
  for (qsizetype i = 0; i < addresses.size(); ++i)
    QCOMPARE(QString::fromStdString(records[static_cast<std::size_t>(i)].address), addresses[i]);
}

// Runs a good query and then a bad one. The rejected query clears the store's count and its lists
// of results, while the rows on screen, the records behind them, the caption and the label stay as
// the first scan left them.
void RangeQueryTest::rejectionAfterScanEmptiesTheStoreButKeepsTheRows() {
  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  // One of the two addresses answers. The silent one still gets a record, which is why two rows
  // are expected below.
  h.prober.answering = {"10.0.0.1"};
  h.Fill("10.0.0", "1", "2");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QTRY_VERIFY(!window.ScanRunning());
  // Caption and label are read after the scan has ended, so a later difference can come only from
  // the rejected query.
  QString caption = window.windowTitle();
  QString label4 = window.UnreachableCountLabel()->text();

  // The x fails the digit check, so this query is turned down before a new scan can fill the store
  // again.
  h.Fill("10.0.0", "x", "2");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  QCOMPARE(window.Results().ScannedCount(), 0);
  QVERIFY(window.Results().Shown().empty());
  QVERIFY(window.Results().Entries(true).empty());
  QCOMPARE(window.ResultList()->model()->rowCount(), 2);
  // The two rows still shown need their two records, so the records must outlast the emptied
  // count.
  QCOMPARE(window.Results().Records()->size(), std::size_t{2});
  QCOMPARE(window.windowTitle(), caption);
  QCOMPARE(window.UnreachableCountLabel()->text(), label4);
}

QTEST_MAIN(RangeQueryTest)
#include "tst_RangeQuery.moc"
