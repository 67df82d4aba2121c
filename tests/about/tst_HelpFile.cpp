// The help file that F1 opens lies next to the programs and holds every page.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

class HelpFileTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QFile file(QDir(QCoreApplication::applicationDirPath())
                   .filePath(QStringLiteral("Zarvent网络检测工具.chm")));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    chm = file.readAll();
  }

  void isACompiledHelpFile() {
    QVERIFY(chm.startsWith("ITSF"));
    // The directory chunks list every stored file by name.
    QVERIFY(chm.contains("PMGL"));
  }

  void holdsPage_data() {
    QTest::addColumn<QByteArray>("entry");
    for (const char* page : {HELP_PAGES}) QTest::newRow(page) << (QByteArray("/") + page);
    QTest::newRow("contents") << QByteArray("/#TOPICS");
  }

  void holdsPage() {
    QFETCH(QByteArray, entry);
    QVERIFY2(chm.contains(entry), entry.constData());
  }

 private:
  QByteArray chm;
};

QTEST_GUILESS_MAIN(HelpFileTest)
#include "tst_HelpFile.moc"
