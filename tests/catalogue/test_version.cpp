/*
 * Checks how a version of four numbers is read from text, refused, and set from numbers. The
 * tables give texts with the parts expected from them, and the tests compare both the text a
 * Version keeps and its four unsigned parts. Parse() takes signed 32-bit parts and stores them as
 * unsigned, while Set() writes its parts out as unsigned. A refused text is still kept, and so are
 * the parts converted before the error.
 */
#include "catalogue/version.h"

#include <QTest>

class TestVersion : public QObject {
    Q_OBJECT
private slots:
    void newVersionIsEmpty() {
        Version v;
        QVERIFY(v.Text().isEmpty());
        // The parts joined by OR are zero only if all four are zero.
        QCOMPARE(v.Part1() | v.Part2() | v.Part3() | v.Part4(), 0u);
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<quint32>>("parts");
        QTest::newRow("four parts") << "3.1.4.1592" << QList<quint32>{3, 1, 4, 1592};
        QTest::newRow("catalogue version") << "1.0.0.12" << QList<quint32>{1, 0, 0, 12};
        QTest::newRow("leading zero kept in text") << "1.0.0.012" << QList<quint32>{1, 0, 0, 12};
        // -1 is accepted as a signed number and stored modulo 2^32, which gives 4294967295.
        QTest::newRow("negative wraps") << "-1.0.0.0" << QList<quint32>{4294967295u, 0, 0, 0};
        QTest::newRow("int32 limits")
            << "2147483647.-2147483648.+7.0" << QList<quint32>{2147483647u, 2147483648u, 7, 0};
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QList<quint32>, parts);
        Version v;
        v.Parse(text);
        QCOMPARE(v.Text(), text);
        QCOMPARE((QList<quint32>{v.Part1(), v.Part2(), v.Part3(), v.Part4()}), parts);
    }

    void parseRejects_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("three parts") << "1.2.3";
        QTest::newRow("five parts") << "1.2.3.4.5";
        QTest::newRow("empty middle part") << "1..3.4";
        QTest::newRow("trailing dot") << "1.2.3.";
        QTest::newRow("empty text") << "";
        QTest::newRow("letters") << "1.2.x.4";
        QTest::newRow("sign alone") << "-.1.2.3";
        QTest::newRow("space") << "1.2.3. 4";
        QTest::newRow("beyond int32") << "1.2.3.2147483648";
        QTest::newRow("far beyond int32") << "1.2.3.99999999999999999999";
        QTest::newRow("below int32") << "-2147483649.0.0.0";
        // Unicode counts this character as a digit, but only ASCII digits are accepted.
        QTest::newRow("full-width digit") << QString::fromUtf8("1.2.3.４");
    }
    void parseRejects() {
        QFETCH(QString, text);
        Version v;
        QVERIFY_THROWS_EXCEPTION(ConversionError, v.Parse(text));
        QCOMPARE(v.Text(), text);
    }

    // Parts converted before the bad one keep their new values.
    void failedParseKeepsEarlierParts() {
        Version v;
        v.Set(5, 6, 7, 8);
        try {
            // Parts 1 and 2 are converted before "x" throws, so 5 and 6 are overwritten while 7
            // and 8 stay.
            v.Parse(QStringLiteral("1.2.x.4"));
            QFAIL("no ConversionError");
        } catch (const ConversionError& e) {
            QVERIFY(QByteArray(e.what()).contains("1.2.x.4"));
        }
        QCOMPARE((QList<quint32>{v.Part1(), v.Part2(), v.Part3(), v.Part4()}),
                 (QList<quint32>{1, 2, 7, 8}));
    }

    void set_data() {
        QTest::addColumn<QList<quint32>>("parts");
        QTest::addColumn<QString>("text");
        QTest::newRow("catalogue version") << QList<quint32>{1, 0, 0, 12} << "1.0.0.12";
        QTest::newRow("unsigned, not signed")
            << QList<quint32>{4294967295u, 2147483648u, 0, 1} << "4294967295.2147483648.0.1";
    }
    void set() {
        QFETCH(QList<quint32>, parts);
        QFETCH(QString, text);
        Version v;
        // Starts from other values, so Set() must replace both the text and the parts.
        v.Parse(QStringLiteral("9.9.9.9"));
        v.Set(parts[0], parts[1], parts[2], parts[3]);
        QCOMPARE(v.Text(), text);
        QCOMPARE((QList<quint32>{v.Part1(), v.Part2(), v.Part3(), v.Part4()}), parts);
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "test_version.moc"
