// The window's echo component: what its properties are set to is what the
// sweeps of the window's scans are given.
#include <QTest>
#include <memory>

#include "EchoComponent.h"

using namespace zarvent;

class EchoComponentTest : public QObject {
  Q_OBJECT
 private slots:
  void propertiesFeedTheSweepSettings();
};

void EchoComponentTest::propertiesFeedTheSweepSettings() {
  std::unique_ptr<app::EchoComponent> echo;
  try {
    echo = std::make_unique<app::EchoComponent>(probe::EchoSettings{56, 1, 64, 0});
  } catch (const app::EchoUnavailable& e) {
    QSKIP(qPrintable(QStringLiteral("no ICMP socket here: ") +
                     QString::fromStdString(e.Reason().Message())));
  }
  QCOMPARE(echo->objectName(), QStringLiteral("Ping1"));
  QCOMPARE(echo->property("Timeout").toInt(), 1);

  // Written by name, as the object tree knows them.
  const std::pair<const char*, int> writes[] = {
      {"Size", 100}, {"Timeout", 250}, {"TTL", 3}, {"Flags", 2}};
  for (const auto& [name, value] : writes) QVERIFY(echo->setProperty(name, value));
  const probe::EchoSettings& settings = echo->Settings();
  QCOMPARE(settings.size, 100);
  QCOMPARE(settings.timeoutMs, 250);
  QCOMPARE(settings.ttl, 3);
  QCOMPARE(settings.flags, 2);
}

QTEST_GUILESS_MAIN(EchoComponentTest)
#include "tst_EchoComponent.moc"
