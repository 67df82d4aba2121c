// The about text's pieces: the five lines they window, and how the details are
// cut into what one tick of the typing adds.
#include <QTest>
#include <stdexcept>

#include "AboutSettings.h"
#include "AboutText.h"

using namespace zarvent::about;

namespace {

std::string Joined(const std::vector<std::string>& pieces, const std::string& separator = "") {
  std::string all;
  for (const auto& p : pieces) {
    if (!all.empty()) all += separator;
    all += p;
  }
  return all;
}

std::string Str(const QByteArray& b) {
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

}  // namespace

class AboutTextTest : public QObject {
  Q_OBJECT

 private slots:
  void programTextFormsTheFiveLines() {
    const auto& pieces = AboutPieces();
    const std::string expected = std::string("修改日期:2017-01-21\r\n") +
                                 "联系方式:" + std::string(kContactMail) + "\r\n" +
                                 "Zarvent官网:" + std::string(kWebAddress) + "\r\n" +
                                 "ＱＱ:" + std::string(kMessengerNumber1) + "      " +
                                 std::string(kMessengerNumber2) + "\r\n" + "版本号:2.0.0.0";
    QCOMPARE(Joined(pieces), expected);
    for (const auto& p : pieces) QVERIFY2(!p.empty(), "no piece is empty");
  }

  // The cutting rules on details of different shapes: the pieces as typed
  // tick by tick, written here with a "," between them.
  void cutting_data() {
    QTest::addColumn<QByteArray>("web");
    QTest::addColumn<QByteArray>("line3");

    QTest::newRow("https") << QByteArray("https://a.cn")
                           << QByteArray("Z,a,r,v,e,n,t,官,网,:,h,t,t,p,s,:,//,a,.,c,n\r\n");
    QTest::newRow("one character after scheme")
        << QByteArray("http://x") << QByteArray("Z,a,r,v,e,n,t,官,网,:,h,t,t,p,:,//,x\r\n");
    QTest::newRow("path with slash")
        << QByteArray("http://h/p/")
        << QByteArray("Z,a,r,v,e,n,t,官,网,:,h,t,t,p,:,//,h,/,p,/\r\n");
    QTest::newRow("Chinese host") << QByteArray("http://中文.cn")
                                  << QByteArray(
                                         "Z,a,r,v,e,n,t,官,网,:,h,t,t,p,:,//,中,文,.,c,n\r\n");
  }

  void cutting() {
    QFETCH(QByteArray, web);
    QFETCH(QByteArray, line3);
    const auto pieces = CutAboutText({"m@x.cn", Str(web), "12", "3"});
    const std::string expected =
        "修,改,日,期,:,2,0,1,7,-,0,1,-,2,1,\r\n,"
        "联,系,方,式,:,m,@,x,.,c,n,\r\n," +
        Str(line3) + ",Ｑ,Ｑ,:,1,2,      ,3,\r\n," + "版,本,号,:,2,.,0,.,0,.,0";
    QCOMPARE(Joined(pieces, ","), expected);
  }

  // A comma is a character like any other now that the pieces travel as a list.
  void commaIsOnePiece() {
    const auto pieces = CutAboutText({"a,b@c", "http://x", "1", "2"});
    const std::vector<std::string> mail{"联", "系", "方", "式", ":", "a", ",", "b", "@", "c"};
    QVERIFY(std::search(pieces.begin(), pieces.end(), mail.begin(), mail.end()) != pieces.end());
  }

  void refusesAWebAddressWithoutScheme_data() {
    QTest::addColumn<QByteArray>("web");
    QTest::newRow("no scheme") << QByteArray("www.x.cn");
    QTest::newRow("scheme only") << QByteArray("http://");
    QTest::newRow("empty scheme") << QByteArray("://x");
  }

  void refusesAWebAddressWithoutScheme() {
    QFETCH(QByteArray, web);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CutAboutText({"a@c", Str(web), "1", "2"}));
  }
};

QTEST_APPLESS_MAIN(AboutTextTest)
#include "tst_AboutText.moc"
