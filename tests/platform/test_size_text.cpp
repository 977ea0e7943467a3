/*
 * Checks the conversions between byte counts and their text: reading digits into a 64-bit number,
 * scaling a count to a unit with two decimals, and grouping a size kept as text. Each table of
 * rows is filled by a _data slot and consumed row by row by its namesake. Reading is lenient and
 * always yields a number, while showing a stored size falls back to the original text when that is
 * not a number that fits.
 */
#include "platform/size_text.h"

#include <QtTest>

class TestSizeText : public QObject {
    Q_OBJECT
private slots:
    void decimalToInt64_data();
    void decimalToInt64();
    void formatSize_data();
    void formatSize();
    void storedSizeText_data();
    void storedSizeText();
};

void TestSizeText::decimalToInt64_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("digits") << "4294967296" << qint64(4294967296);
    QTest::newRow("leading zeros") << "000123" << qint64(123);
    QTest::newRow("grouped comma") << "4,294,967,296" << qint64(4294967296);
    QTest::newRow("grouped nbsp") << QString("1\u00A0024") << qint64(1024);
    // A stray letter is passed over instead of ending the number, so the 3 still counts.
    QTest::newRow("letters skipped") << "12a3" << qint64(123);
    QTest::newRow("max") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    // Too many digits give the largest value instead of wrapping round, so this result cannot be
    // told apart from the exact maximum in the row above.
    QTest::newRow("overflow saturates")
        << "99999999999999999999999" << std::numeric_limits<qint64>::max();
    // These are digits to Unicode, so a test such as QChar::isDigit would accept them and read 12;
    // here they are skipped like letters, leaving 0.
    QTest::newRow("arabic-indic digits are not ascii") << QString("\u0661\u0662") << qint64(0);
}

void TestSizeText::decimalToInt64() {
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(DecimalToInt64(text), value);
}

void TestSizeText::formatSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    QTest::newRow("0") << qint64(0) << "0Byte"
                       << "0Byte";
    QTest::newRow("1000") << qint64(1000) << "1,000Byte"
                          << "1.000Byte";
    QTest::newRow("1023") << qint64(1023) << "1,023Byte"
                          << "1.023Byte";
    // Units step by 1024, not 1000, and the two decimals start with KB; plain bytes are shown
    // whole.
    QTest::newRow("1024") << qint64(1024) << "1.00KB"
                          << "1,00KB";
    QTest::newRow("1536") << qint64(1536) << "1.50KB"
                          << "1,50KB";
    // 1.125 is an exact binary tie: rounded half away from zero.
    QTest::newRow("1152 tie") << qint64(1152) << "1.13KB"
                              << "1,13KB";
    // The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it stays in KB although
    // 1023.999 rounds to 1,024.00.
    QTest::newRow("1048575") << qint64(1048575) << "1,024.00KB"
                             << "1.024,00KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.00MB"
                             << "1,00MB";
    QTest::newRow("700MB") << qint64(734003200) << "700.00MB"
                           << "700,00MB";
    QTest::newRow("4.38GB") << qint64(4700000000) << "4.38GB"
                            << "4,38GB";
    QTest::newRow("1TB") << qint64(1099511627776) << "1.00TB"
                         << "1,00TB";
    QTest::newRow("3.21TB") << qint64(3529432154931) << "3.21TB"
                            << "3,21TB";
    // TB is the last unit, so the number grows instead: 2^63 / 2^40 is 2^23, or 8,388,608.
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() << "8,388,608.00TB"
                          << "8.388.608,00TB";
}

void TestSizeText::formatSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, english);
    QFETCH(QString, german);
    DisplaySeparators en;
    // Group and decimal marks trade places; the third, for times, plays no part in a size.
    DisplaySeparators de{QLatin1Char('.'), QLatin1Char(','), QLatin1Char(':')};
    QCOMPARE(FormatSize(bytes, en), english);
    QCOMPARE(FormatSize(bytes, de), german);
}

void TestSizeText::storedSizeText_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bytes") << "4294967296"
                           << "4,294,967,296";
    QTest::newRow("zero") << "0"
                          << "0";
    // The largest qint64 still counts as a number and is grouped.
    QTest::newRow("the largest") << "9223372036854775807"
                                 << "9,223,372,036,854,775,807";
    // Not a number the server said: its own text, not a number made up.
    QTest::newRow("past 64 bits") << QString(26, '9') << QString(26, '9');
    // DecimalToInt64 would skip the x and read 124, so its result alone cannot decide whether a
    // stored text is a number.
    QTest::newRow("not digits") << "12x4"
                                << "12x4";
    QTest::newRow("negative") << "-5"
                              << "-5";
    // An unknown size stays blank and does not turn into "0", though DecimalToInt64 reads an empty
    // text as 0.
    QTest::newRow("empty") << ""
                           << "";
}

void TestSizeText::storedSizeText() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    DisplaySeparators sep;
    QCOMPARE(StoredSizeText(stored, sep), shown);
}

QTEST_GUILESS_MAIN(TestSizeText)
#include "test_size_text.moc"
