/*
 * Runs SplitString over a table of texts, separators and expected pieces, one row per call of
 * cuts(). Together the rows fix a lopsided rule: an empty piece in front of a separator is
 * dropped, but whatever follows the last separator is kept, even when empty. A result therefore
 * has at least one piece in every row.
 */
#include "SplitString.h"

#include <QTest>

using Pieces = std::vector<std::string>;
Q_DECLARE_METATYPE(Pieces)

class SplitStringTest : public QObject {
  Q_OBJECT

 private slots:
  void cuts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<Pieces>("expected");

    QTest::newRow("plain") << QByteArray("a,b,c") << QByteArray(",") << Pieces{"a", "b", "c"};
    QTest::newRow("empty text gives one empty piece")
        << QByteArray("") << QByteArray(",") << Pieces{""};
    QTest::newRow("no separator: whole text")
        << QByteArray("abc") << QByteArray(",") << Pieces{"abc"};
    QTest::newRow("two separators in a row")
        << QByteArray("a,,b") << QByteArray(",") << Pieces{"a", "b"};
    QTest::newRow("leading separator") << QByteArray(",a") << QByteArray(",") << Pieces{"a"};
    QTest::newRow("trailing separator keeps empty last")
        << QByteArray("a,") << QByteArray(",") << Pieces{"a", ""};
    // Each comma has an empty piece before it, which is dropped; the empty rest after the third is
    // the one piece left.
    QTest::newRow("only separators") << QByteArray(",,,") << QByteArray(",") << Pieces{""};
    QTest::newRow("separator alone") << QByteArray(",") << QByteArray(",") << Pieces{""};
    QTest::newRow("long separator removed whole")
        << QByteArray("a::b::::c") << QByteArray("::") << Pieces{"a", "b", "c"};
    QTest::newRow("long separator, half at end")
        << QByteArray("a::b:") << QByteArray("::") << Pieces{"a", "b:"};
    // The cut falls at index 1 and leaves ":b"; a match at index 2 would give "a:" and "b".
    QTest::newRow("overlapping separator matches leftmost")
        << QByteArray("a:::b") << QByteArray("::") << Pieces{"a", ":b"};
    QTest::newRow("multibyte pieces")
        << QByteArray("修,改,\r\n") << QByteArray(",") << Pieces{"修", "改", "\r\n"};
    QTest::newRow("multibyte separator")
        << QByteArray("甲，乙，") << QByteArray("，") << Pieces{"甲", "乙", ""};
    QTest::newRow("blanks are kept")
        << QByteArray(" ,      ,x") << QByteArray(",") << Pieces{" ", "      ", "x"};
    QTest::newRow("empty separator cuts nothing")
        << QByteArray("a,b") << QByteArray("") << Pieces{"a,b"};
    // The explicit lengths are needed because a plain C string would end at the NUL.
    QTest::newRow("embedded NUL is text")
        << QByteArray("a\0,b", 4) << QByteArray(",") << Pieces{std::string("a\0", 2), "b"};
  }

  void cuts() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, separator);
    QFETCH(Pieces, expected);
    // Passes the sizes along with the data, so that bytes after a NUL still reach the function.
    const Pieces got = SplitString(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
        std::string_view(separator.constData(), static_cast<std::size_t>(separator.size())));
    QCOMPARE(got, expected);
  }
};

QTEST_APPLESS_MAIN(SplitStringTest)
#include "tst_SplitString.moc"
