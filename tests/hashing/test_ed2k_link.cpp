/*
 * Checks the ed2k type in both directions: BuildLink composing Link from Name, Size and Hash, and
 * ParseLink splitting Link back into those three. Each pair of slots shares one table: the _data
 * slot adds the rows, and Qt Test runs its partner once per row. Size and hash stay text
 * throughout, so the rows can hold values such as "AB" that are no full digest.
 */
#include "hashing/ed2k_link.h"

#include <QtTest>

class TestEd2kLink : public QObject {
    Q_OBJECT
private slots:
    void buildLink_data();
    void buildLink();
    void parseLink_data();
    void parseLink();
};

// Column names and types must match the QFETCH lines in buildLink, which look them up by name at
// run time. Here link is the expected result; in the parsing table it is the input.
void TestEd2kLink::buildLink_data() {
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
    // In this and the next two rows one part is missing, and the expected "old" is the value
    // buildLink stores in Link beforehand.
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

void TestEd2kLink::buildLink() {
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QString, hash);
    QFETCH(QString, link);
    ed2k e;
    // A marker that tells a Link left alone from one that was cleared or half built.
    e.Link = "old";
    e.Name = name;
    e.Size = size;
    e.Hash = hash;
    e.BuildLink();
    QCOMPARE(e.Link, link);
}

void TestEd2kLink::parseLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("hash");
    QTest::newRow("full") << "ed2k://|file|a.iso|1024|0123456789ABCDEF0123456789ABCDEF|/"
                          << "a.iso"
                          << "1024"
                          << "0123456789ABCDEF0123456789ABCDEF";
    QTest::newRow("four bars") << "ed2k://|file|name|5|/"
                               << "name"
                               << "5"
                               << "";
    QTest::newRow("three bars") << "ed2k://|file|name|"
                                << "name"
                                << ""
                                << "";
    QTest::newRow("extra parts ignored") << "ed2k://|file|n|1|H|h=XYZ|/"
                                         << "n"
                                         << "1"
                                         << "H";
    // Only position counts: the name follows the second bar, the size the third and the hash the
    // fourth.
    QTest::newRow("prefix not examined") << "x|y|n|2|H|"
                                         << "n"
                                         << "2"
                                         << "H";
    QTest::newRow("no bars") << "hello"
                             << ""
                             << ""
                             << "";
}

void TestEd2kLink::parseLink() {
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

    // With no Link set, parsing must leave a name assigned earlier in place instead of clearing
    // it.
    ed2k empty;
    empty.Name = "kept";
    empty.ParseLink();
    QCOMPARE(empty.Name, QString("kept"));
}

QTEST_GUILESS_MAIN(TestEd2kLink)
#include "test_ed2k_link.moc"
