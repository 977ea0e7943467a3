/*
 * These tests check that ed2k links are built and taken apart correctly, that digits are read out
 * of free text, and that byte counts are shown as short sizes. Qt Test calls a slot ending in
 * _data first to fill a table, then runs the slot of the same name once per row, where QFETCH
 * reads the columns by name. A column's name and type must therefore agree between the two slots.
 * The rows share no state, since the objects under test are made anew in each run.
 */
#include "browser/ed2k_link.h"
#include "platform/size_text.h"

#include <QtTest>

class TestBrowserText : public QObject {
    Q_OBJECT
private slots:
    void buildLink_data();
    void buildLink();
    void parseLink_data();
    void parseLink();
    void decimalToInt64_data();
    void decimalToInt64();
    void formatSize_data();
    void formatSize();
};

void TestBrowserText::buildLink_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("link");
    QTest::newRow("plain") << "a.iso"
                           << "1024"
                           << "0123456789ABCDEF0123456789ABCDEF"
                           << "ed2k://|file|a.iso|1024|0123456789ABCDEF0123456789ABCDEF|/";
    // A bar would end the name and a '%' start an escape: both are escaped,
    // as the command line's links do; blanks and CJK stay as they are.
    QTest::newRow("escaped") << QString::fromUtf8("中 文|100%.iso") << "5"
                             << "AB" << QString::fromUtf8("ed2k://|file|中 文%7C100%25.iso|5|AB|/");
    // In this row and the next two, buildLink() has preset Link to "old". Getting "old" back shows
    // that BuildLink leaves the link alone when the name, the size or the hash is empty, rather
    // than clearing it.
    QTest::newRow("empty name keeps link") << ""
                                           << "5"
                                           << "AB"
                                           << "old";
    QTest::newRow("empty size keeps link") << "a"
                                           << ""
                                           << "AB"
                                           << "old";
    QTest::newRow("empty hash keeps link") << "a"
                                           << "5"
                                           << ""
                                           << "old";
}

void TestBrowserText::buildLink() {
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QString, hash);
    QFETCH(QString, link);
    ed2k e;
    e.Link = "old";
    e.Name = name;
    e.Size = size;
    e.Hash = hash;
    e.BuildLink();
    QCOMPARE(e.Link, link);
}

void TestBrowserText::parseLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("hash");
    QTest::newRow("full") << "ed2k://|file|a.iso|1024|0123456789ABCDEF0123456789ABCDEF|/"
                          << "a.iso"
                          << "1024"
                          << "0123456789ABCDEF0123456789ABCDEF";
    // The hash is what stands between the fourth and the fifth bar. With no fifth bar the closing
    // "/" must not be taken for a hash.
    QTest::newRow("four bars") << "ed2k://|file|name|5|/"
                               << "name"
                               << "5"
                               << "";
    // The third bar closes the name, and nothing follows it, so size and hash stay empty.
    QTest::newRow("three bars") << "ed2k://|file|name|"
                                << "name"
                                << ""
                                << "";
    // Parts count by position: name, size and hash are the third, fourth and fifth, and whatever
    // comes later is dropped.
    QTest::newRow("extra parts ignored") << "ed2k://|file|n|1|H|h=XYZ|/"
                                         << "n"
                                         << "1"
                                         << "H";
    // The first two parts may hold anything, so a caller that accepts only ed2k links has to test
    // the prefix itself.
    QTest::newRow("prefix not examined") << "x|y|n|2|H|"
                                         << "n"
                                         << "2"
                                         << "H";
    QTest::newRow("no bars") << "hello"
                             << ""
                             << ""
                             << "";
}

void TestBrowserText::parseLink() {
    QFETCH(QString, link);
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QString, hash);
    ed2k e;
    e.Link = link;
    e.ParseLink();
    QCOMPARE(e.Name, name);
    QCOMPARE(e.Size, size);
    QCOMPARE(e.Hash, hash);

    // An empty Link makes ParseLink return with the fields unchanged, so a name set beforehand
    // survives.
    ed2k empty;
    empty.Name = "kept";
    empty.ParseLink();
    QCOMPARE(empty.Name, QString("kept"));
}

void TestBrowserText::decimalToInt64_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("empty") << "" << qint64(0);
    // 4294967296 is 2^32, the first value that no longer fits into 32 unsigned bits.
    QTest::newRow("digits") << "4294967296" << qint64(4294967296);
    QTest::newRow("leading zeros") << "000123" << qint64(123);
    QTest::newRow("grouped comma") << "4,294,967,296" << qint64(4294967296);
    // U+00A0 is the no-break space that some locales put between groups of digits; it is skipped
    // just like a comma.
    QTest::newRow("grouped nbsp") << QString("1\u00A0024") << qint64(1024);
    QTest::newRow("letters skipped") << "12a3" << qint64(123);
    QTest::newRow("max") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    // Too large a number stops at the greatest qint64 instead of wrapping round to a small or
    // negative one.
    QTest::newRow("overflow saturates")
        << "99999999999999999999999" << std::numeric_limits<qint64>::max();
    // Both characters are digits to Unicode, but only '0' to '9' count here, so nothing is left to
    // read and the result is 0.
    QTest::newRow("arabic-indic digits are not ascii") << QString("\u0661\u0662") << qint64(0);
}

void TestBrowserText::decimalToInt64() {
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(DecimalToInt64(text), value);
}

void TestBrowserText::formatSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    QTest::newRow("0") << qint64(0) << "0Byte"
                       << "0Byte";
    // Below 1024 the count is shown whole, grouped but without decimals.
    QTest::newRow("1000") << qint64(1000) << "1,000Byte"
                          << "1.000Byte";
    QTest::newRow("1023") << qint64(1023) << "1,023Byte"
                          << "1.023Byte";
    QTest::newRow("1024") << qint64(1024) << "1.00KB"
                          << "1,00KB";
    QTest::newRow("1536") << qint64(1536) << "1.50KB"
                          << "1,50KB";
    // 1.125 is an exact binary tie: rounded half away from zero.
    QTest::newRow("1152 tie") << qint64(1152) << "1.13KB"
                              << "1,13KB";
    // 1048575 / 1024 is 1023.999, which rounds to 1,024.00. The unit is chosen from the byte count
    // before rounding, so the text stays in KB.
    QTest::newRow("1048575") << qint64(1048575) << "1,024.00KB"
                             << "1.024,00KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.00MB"
                             << "1,00MB";
    QTest::newRow("700MB") << qint64(734003200) << "700.00MB"
                           << "700,00MB";
    // Units are powers of 1024: 4700000000 / 1073741824 is 4.377, shown as 4.38.
    QTest::newRow("4.38GB") << qint64(4700000000) << "4.38GB"
                            << "4,38GB";
    QTest::newRow("1TB") << qint64(1099511627776) << "1.00TB"
                         << "1,00TB";
    QTest::newRow("3.21TB") << qint64(3529432154931) << "3.21TB"
                            << "3,21TB";
    // TB is the largest unit. The greatest qint64 is just under 2^63, and 2^63 / 2^40 is 2^23, or
    // 8,388,608.
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() << "8,388,608.00TB"
                          << "8.388.608,00TB";
}

void TestBrowserText::formatSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // Default-made separators are the English ones, a comma for thousands and a point for
    // decimals, as the english column expects.
    DisplaySeparators en;
    DisplaySeparators de{QLatin1Char('.'), QLatin1Char(','), QLatin1Char(':')};
    QCOMPARE(FormatSize(bytes, en), english);
    QCOMPARE(FormatSize(bytes, de), german);
}

QTEST_GUILESS_MAIN(TestBrowserText)
#include "test_browser_text.moc"
