// How many rows the main window's workbook takes from its two host fields.
#include <QTest>
#include <optional>

#include "MainExportRows.h"

// Gives MainWindowRowCount the two fields as bytes and compares its result with a table. In the
// rows with a count it is last - first + 2, the hosts of the range plus the header; a field that
// is no 32-bit whole number gives an empty optional. The declaration lets that optional be a table
// column.
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)

class MainExportRowsTest : public QObject {
  Q_OBJECT
 private slots:
  void rowCount_data();
  void rowCount();
};

void MainExportRowsTest::rowCount_data() {
  using Rows = std::optional<std::uint64_t>;
  QTest::addColumn<QByteArray>("first");
  QTest::addColumn<QByteArray>("last");
  QTest::addColumn<Rows>("rows");
  QTest::newRow("1 to 10") << QByteArray("1") << QByteArray("10") << Rows(11);
  QTest::newRow("one address") << QByteArray("5") << QByteArray("5") << Rows(2);
  QTest::newRow("none: the header alone") << QByteArray("5") << QByteArray("4") << Rows(1);
  // 3 - 5 + 2 = 0. Zero is a real count and differs from the empty Rows() further down.
  QTest::newRow("negative: no row at all") << QByteArray("5") << QByteArray("3") << Rows(0);
  QTest::newRow("0 to 255") << QByteArray("0") << QByteArray("255") << Rows(257);
  // The literal is split because \x would otherwise take the 3 as another hexadecimal digit.
  QTest::newRow("blanks and control characters around") << QByteArray(" 1\t")
                                                        << QByteArray(
                                                               "\x01"
                                                               "3 ")
                                                        << Rows(4);
  // 10 - 7 + 2 = 5; read as octal, 010 would be 8 and give 3.
  QTest::newRow("leading zeros stay decimal") << QByteArray("007") << QByteArray("010") << Rows(5);
  QTest::newRow("hexadecimal forms") << QByteArray("$A") << QByteArray("0x0F") << Rows(7);
  // The count itself no longer fits 32 bits, so the sum needs a wider type.
  QTest::newRow("the whole 32-bit range")
      << QByteArray("-2147483648") << QByteArray("2147483647") << Rows(4294967297ULL);
  QTest::newRow("first empty") << QByteArray("") << QByteArray("5") << Rows();
  QTest::newRow("last empty") << QByteArray("1") << QByteArray("") << Rows();
  QTest::newRow("letters") << QByteArray("1") << QByteArray("abc") << Rows();
  QTest::newRow("fraction") << QByteArray("1.5") << QByteArray("3") << Rows();
  QTest::newRow("past 32 bits") << QByteArray("1") << QByteArray("2147483648") << Rows();
}

void MainExportRowsTest::rowCount() {
  QFETCH(QByteArray, first);
  QFETCH(QByteArray, last);
  QFETCH(std::optional<std::uint64_t>, rows);
  QCOMPARE(zarvent::views::MainWindowRowCount(first.toStdString(), last.toStdString()), rows);
}

QTEST_APPLESS_MAIN(MainExportRowsTest)
#include "tst_MainExportRows.moc"
