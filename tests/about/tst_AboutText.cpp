#include "AboutSettings.h"
#include "AboutText.h"
#include "SplitString.h"

#include <QTest>

#include <stdexcept>

namespace {

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const auto& p : pieces) all += p;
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
    const auto pieces = SplitString(AboutText(), ",");
    const std::string expected = std::string("修改日期:2017-01-21\r\n") +
                                 "联系方式:" + std::string(kContactMail) + "\r\n" +
                                 "Zarvent官网:" + std::string(kWebAddress) + "\r\n" +
                                 "ＱＱ:" + std::string(kMessengerNumber1) + "      " +
                                 std::string(kMessengerNumber2) + "\r\n" + "版本号:2.0.0.0";
    QCOMPARE(Joined(pieces), expected);
    for (const auto& p : pieces) {
      QVERIFY2(!p.empty(), "no piece is empty");
      QVERIFY2(p.find(',') == std::string::npos, p.c_str());
    }
  }

  void firstAndLastLinesAreStoredExactly() {
    const std::string& text = AboutText();
    QVERIFY(text.rfind("修,改,日,期,:,2,0,1,7,-,0,1,-,2,1,\r\n,", 0) == 0);
    const std::string tail = "\r\n,版,本,号,:,2,.,0,.,0,.,0";
    QVERIFY(text.size() > tail.size());
    QCOMPARE(text.substr(text.size() - tail.size()), tail);
  }

  // The cutting rules on details of different shapes: the pieces as typed tick by tick.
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
    const std::string text = CutAboutText({"m@x.cn", Str(web), "12", "3"});
    const std::string expected =
        "修,改,日,期,:,2,0,1,7,-,0,1,-,2,1,\r\n,"
        "联,系,方,式,:,m,@,x,.,c,n,\r\n," +
        Str(line3) + ",Ｑ,Ｑ,:,1,2,      ,3,\r\n," + "版,本,号,:,2,.,0,.,0,.,0";
    QCOMPARE(text, expected);
  }

  void refusesDetailsThatCannotBeCutBack_data() {
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<QByteArray>("web");
    QTest::addColumn<QByteArray>("number");

    QTest::newRow("comma in mail")
        << QByteArray("a,b@c") << QByteArray("http://x") << QByteArray("1");
    QTest::newRow("comma in web") << QByteArray("a@c") << QByteArray("http://x,y")
                                  << QByteArray("1");
    QTest::newRow("comma in number")
        << QByteArray("a@c") << QByteArray("http://x") << QByteArray("1,2");
    QTest::newRow("web without scheme")
        << QByteArray("a@c") << QByteArray("www.x.cn") << QByteArray("1");
    QTest::newRow("web with scheme only")
        << QByteArray("a@c") << QByteArray("http://") << QByteArray("1");
    QTest::newRow("web with empty scheme")
        << QByteArray("a@c") << QByteArray("://x") << QByteArray("1");
  }

  void refusesDetailsThatCannotBeCutBack() {
    QFETCH(QByteArray, mail);
    QFETCH(QByteArray, web);
    QFETCH(QByteArray, number);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             CutAboutText({Str(mail), Str(web), Str(number), "2"}));
  }
};

QTEST_APPLESS_MAIN(AboutTextTest)
#include "tst_AboutText.moc"
