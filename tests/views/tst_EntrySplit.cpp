// Splitting the entry texts back into hosts: the texts the scan writes, names
// holding the separators, and texts the scan never writes.
#include <QTest>
#include <random>

#include "ClassifiedRows.h"
#include "EntrySplit.h"

using namespace zarvent::views;

// Feeds literal entry texts to SplitEntries and compares the hosts that come back, then checks the
// rows built from such a text, the filter test and the column width. A slot with a partner ending
// in _data runs once for each row its partner adds, and QFETCH reads the columns by name and type.
// The one slot without a table builds its own texts from a seeded generator. The slots share no
// state, so each can run alone.
class EntrySplitTest : public QObject {
  Q_OBJECT
 private slots:
  void split_data();
  void split();
  void namesWithSeparatorsComeBackWhole();
  void rows_data();
  void rows();
  void classByFilter_data();
  void classByFilter();
  void columnWidth_data();
  void columnWidth();
};

namespace {

// One host as "address<TAB>name<TAB>mac".
QStringList Joined(const std::vector<HostEntry>& hosts) {
  QStringList out;
  // The tab marks where each field ends, so a byte that slips from one field into the next changes
  // the string. "a|b" as name with "M1" as mac differs from "a" with "b|M1".
  for (const HostEntry& h : hosts)
    out << QString::fromStdString(h.address + '\t' + h.name + '\t' + h.mac);
  return out;
}

}  // namespace

void EntrySplitTest::split_data() {
  QTest::addColumn<QString>("entries");
  QTest::addColumn<QStringList>("hosts");

  // As the scan writes them.
  QTest::newRow("empty") << "" << QStringList{};
  QTest::newRow("answered hosts") << ",192.168.1.1|PC-A|00-11-22-AA-BB-CC,192.168.1.9|无|无"
                                  << QStringList{"192.168.1.1\tPC-A\t00-11-22-AA-BB-CC",
                                                 "192.168.1.9\t无\t无"};
  QTest::newRow("unreachable hosts")
      << ",10.0.0.0|无|无,10.0.0.1|无|无,10.0.0.255|无|无"
      << QStringList{"10.0.0.0\t无\t无", "10.0.0.1\t无\t无", "10.0.0.255\t无\t无"};
  QTest::newRow("prefix with a blank")
      << ",192.168. 1.3|无|无,192.168. 1.4|无|无"
      << QStringList{"192.168. 1.3\t无\t无", "192.168. 1.4\t无\t无"};
  QTest::newRow("empty name") << ",10.0.0.1||M1,10.0.0.2|n|M2"
                              << QStringList{"10.0.0.1\t\tM1", "10.0.0.2\tn\tM2"};

  // Names holding the separators stay whole, and nothing moves into another column.
  QTest::newRow("name with |") << ",10.0.0.1|a|b|M1,10.0.0.2|n|M2"
                               << QStringList{"10.0.0.1\ta|b\tM1", "10.0.0.2\tn\tM2"};
  QTest::newRow("name with ,") << ",10.0.0.1|a,b|M1,10.0.0.2|n|M2"
                               << QStringList{"10.0.0.1\ta,b\tM1", "10.0.0.2\tn\tM2"};
  QTest::newRow("name with , then |") << ",10.0.0.1|a,b|c|M1,10.0.0.2|n|M2"
                                      << QStringList{"10.0.0.1\ta,b|c\tM1", "10.0.0.2\tn\tM2"};
  QTest::newRow("name with | then ,") << ",10.0.0.1|a|b,c|M1,10.0.0.2|n|M2"
                                      << QStringList{"10.0.0.1\ta|b,c\tM1", "10.0.0.2\tn\tM2"};
  // Between the first and the last | of the first entry lies ",|,|", which is the whole name. The
  // second name is a single comma.
  QTest::newRow("name of separators only")
      << ",10.0.0.1|,|,||M1,10.0.0.2|,|M2" << QStringList{"10.0.0.1\t,|,|\tM1", "10.0.0.2\t,\tM2"};
  QTest::newRow("name ending in , on the last host")
      << ",10.0.0.1|n|M1,10.0.0.2|x,|M2" << QStringList{"10.0.0.1\tn\tM1", "10.0.0.2\tx,\tM2"};
  QTest::newRow("name like an address of another range")
      << ",10.0.0.1|x|y,10.0.1.5|z|M1" << QStringList{"10.0.0.1\tx|y,10.0.1.5|z\tM1"};
  QTest::newRow("name like an address before its own fields are complete")
      << ",10.0.0.1|a,10.0.0.5|b|M1" << QStringList{"10.0.0.1\ta,10.0.0.5|b\tM1"};
  // The one thing a text without escapes cannot tell apart: a name that holds
  // a whole entry boundary of its own range is read as two hosts. No byte is lost.
  QTest::newRow("name holding a boundary of the same range")
      << ",10.0.0.1|x|y,10.0.0.5|z|M1" << QStringList{"10.0.0.1\tx\ty", "10.0.0.5\tz\tM1"};

  // Texts the scan never writes; every byte still shows somewhere.
  QTest::newRow("no leading ,") << "10.0.0.1|a|b" << QStringList{"10.0.0.1\ta\tb"};
  // Fields that are missing come back empty, and the host is still listed.
  QTest::newRow("address only") << ",10.0.0.1" << QStringList{"10.0.0.1\t\t"};
  QTest::newRow("address and name only") << ",10.0.0.1|a" << QStringList{"10.0.0.1\ta\t"};
  // A lone comma counts as one host with three empty fields, unlike the empty text, which gives no
  // host.
  QTest::newRow("a lone ,") << "," << QStringList{"\t\t"};
}

void EntrySplitTest::split() {
  QFETCH(QString, entries);
  QFETCH(QStringList, hosts);
  QCOMPARE(Joined(SplitEntries(entries.toStdString())), hosts);
}

// Whatever names the lookups bring, short of a name holding a digit after a
// ",", the hosts come back as they went in.
void EntrySplitTest::namesWithSeparatorsComeBackWhole() {
  // The fixed seed, and plain % in place of a library distribution, give the same texts on each
  // run, so a failure can be repeated.
  std::mt19937 random(20240305);
  // No piece is a digit, so a comma in a name can never be followed by an address of the range.
  // The macs below hold neither separator, so the last | of an entry always ends its name.
  const std::vector<std::string> pieces{"|", ",", "a", "Z", " ", "-", "无", "."};
  const std::vector<std::string> macs{"无", "00-11-22-AA-BB-CC", "0A-0B-0C-0D-0E-0F"};
  for (int round = 0; round < 300; ++round) {
    std::vector<HostEntry> hosts;
    std::string text;
    int host = static_cast<int>(random() % 20);
    const int count = static_cast<int>(random() % 6) + 1;
    for (int i = 0; i < count; ++i) {
      HostEntry entry;
      entry.address = "172.16.3." + std::to_string(host);
      // Steps of 1 to 9 keep the addresses rising without duplicates. With a start of at most 19
      // and six hosts, the last number is at most 19 + 5 * 9 = 64.
      host += static_cast<int>(random() % 9) + 1;
      // Zero to six pieces, so empty names occur too.
      for (int n = static_cast<int>(random() % 7); n > 0; --n)
        entry.name += pieces[random() % pieces.size()];
      entry.mac = macs[random() % macs.size()];
      text += "," + entry.address + "|" + entry.name + "|" + entry.mac;
      hosts.push_back(entry);
    }
    const auto back = SplitEntries(text);
    // QFAIL leaves the slot at the first text that does not come back and prints that text.
    if (back != hosts) QFAIL(qPrintable(QString::fromStdString("not split back: " + text)));
  }
}

void EntrySplitTest::rows_data() {
  QTest::addColumn<QString>("entries");
  QTest::addColumn<QString>("classText");
  QTest::addColumn<QStringList>("rows");
  const QString header = "序号\tIP地址\t状态\t计算机名称\tMac地址";
  // Without entries the header row is still expected.
  QTest::newRow("no entries") << ""
                              << "连接成功" << QStringList{header};
  QTest::newRow("numbered within the class")
      << ",192.0.2.1|无|无,192.0.2.3|无|无"
      << "网络断开"
      << QStringList{header, "1\t192.0.2.1\t网络断开\t无\t无", "2\t192.0.2.3\t网络断开\t无\t无"};
  QTest::newRow("name with separators")
      << ",192.0.2.2|a|b,c|00-11-22-33-44-02"
      << "连接成功" << QStringList{header, "1\t192.0.2.2\t连接成功\ta|b,c\t00-11-22-33-44-02"};
}

void EntrySplitTest::rows() {
  QFETCH(QString, entries);
  QFETCH(QString, classText);
  QFETCH(QStringList, rows);
  QStringList got;
  for (const ClassifiedRow& row : ClassifiedRows(entries.toStdString(), classText.toStdString())) {
    QStringList cells;
    for (const std::string& cell : row) cells << QString::fromStdString(cell);
    // Joining the cells checks their number as well as their contents, since a missing or extra
    // cell changes the count of tabs.
    got << cells.join('\t');
  }
  QCOMPARE(got, rows);
}

void EntrySplitTest::classByFilter_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<bool>("connected");
  // Only this exact text selects the connected class. The rows below show that a trailing blank,
  // or the longer 连接成功 that contains it, does not.
  QTest::newRow("成功") << "成功" << true;
  QTest::newRow("断开") << "断开" << false;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("成功 with a blank") << "成功 " << false;
  QTest::newRow("连接成功") << "连接成功" << false;
}

void EntrySplitTest::classByFilter() {
  QFETCH(QString, filter);
  QFETCH(bool, connected);
  QCOMPARE(ShowsConnectedClass(filter.toStdString()), connected);
}

void EntrySplitTest::columnWidth_data() {
  QTest::addColumn<int>("gridWidth");
  QTest::addColumn<int>("width");
  QTest::newRow("design size") << 410 << 88;
  // With 5 as the second argument, a column gains one pixel for every five of the grid: 410 and
  // 414 both give 88, and 415 gives 89.
  QTest::newRow("fraction cut off") << 414 << 88;
  QTest::newRow("next step") << 415 << 89;
}

void EntrySplitTest::columnWidth() {
  QFETCH(int, gridWidth);
  QFETCH(int, width);
  QCOMPARE(ClassifiedColumnWidth(gridWidth, 5), width);
}

// No application object is created, which is enough for strings and numbers. The moc include below
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(EntrySplitTest)
#include "tst_EntrySplit.moc"
