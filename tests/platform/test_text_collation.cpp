#include "platform/text_collation.h"

#include <QRandomGenerator>
#include <QtTest>
#include <unicode/uloc.h>

#include <algorithm>

class TestTextCollation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pairs_data();
    void pairs();
    void orderAgreesWithCompare_data();
    void orderAgreesWithCompare();
    void codeUnitOrder();
};

void TestTextCollation::initTestCase() {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    QVERIFY(U_SUCCESS(status));
}

void TestTextCollation::pairs_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("numbers by value") << "Disc 9"
                                      << "Disc 10";
    QTest::newRow("versions") << "Studio 2019 (v1.9)"
                              << "Studio 2019 (v1.10)";
    QTest::newRow("letter case is not first") << "apple"
                                              << "Banana";
    QTest::newRow("accents after the base letter") << "resume"
                                                   << "résumé";
    QTest::newRow("empty first") << ""
                                 << "a";
    QTest::newRow("prefix first") << "Quill"
                                  << "Quill Studio";
    QTest::newRow("latin before han") << "zebra"
                                      << "中文";
}

void TestTextCollation::pairs() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    const TextCollation collation;
    QVERIFY(collation.Compare(before, after) < 0);
    QVERIFY(collation.Compare(after, before) > 0);
    QCOMPARE(collation.Compare(before, before), 0);
    const QStringList texts{after, before};
    QCOMPARE(collation.Order(2, [&](int i) { return texts[i]; }), (std::vector<int>{1, 0}));
}

// The key path (primary keys, from the ASCII table or the collator, ties
// told by the whole texts; on one thread or two sorted halves merged) must
// give what comparing the texts one pair at a time gives, equal texts in
// position order, for long shared beginnings (the eight-byte heads tie),
// texts that differ only in case, numbers with leading zeros or too long for
// one weight, punctuation, and odd counts; in locales whose letters join
// ("ch" in Czech, "aa" in Danish), that put Han first or that pass over
// spaces and punctuation.
void TestTextCollation::orderAgreesWithCompare_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("asciiOnly");
    QTest::newRow("none") << "en_US" << 0 << false;
    QTest::newRow("one") << "en_US" << 1 << false;
    QTest::newRow("odd") << "en_US" << 7 << false;
    QTest::newRow("many") << "en_US" << 5001 << false;
    QTest::newRow("ascii only") << "en_US" << 5001 << true;
    QTest::newRow("punctuation ignored") << "en@colAlternate=shifted" << 3001 << true;
    QTest::newRow("czech") << "cs_CZ" << 3001 << false;
    QTest::newRow("danish") << "da_DK" << 3001 << true;
    QTest::newRow("simplified chinese") << "zh_CN" << 3001 << false;
    QTest::newRow("traditional chinese") << "zh_TW" << 3001 << true;
}

void TestTextCollation::orderAgreesWithCompare() {
    QFETCH(QString, locale);
    QFETCH(int, count);
    QFETCH(bool, asciiOnly);
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(locale.toLatin1().constData(), &status);
    QVERIFY(U_SUCCESS(status));
    const QString longNumber = QString(300, '7');
    QStringList parts{
        "Quill Studio ", "quill studio ", "Quillaby ", "Chata ", "Haag ", "Aa ", "",   "2019 ",
        "v1.10 ",        "v1.9 ",         "(x64) ",    "DVD",    "007 ",  "7 ",  "0 ", "000 ",
        "-_.,;!",        " ~` ",          longNumber,  "Ch-1 ",  "c h"};
    if (!asciiOnly)
        parts << "Ärger "
              << "中文版 "
              << "\t\x01 "
              << "Çhip ";
    QRandomGenerator random(count);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        for (int n = int(random.bounded(4)); n >= 0; --n)
            text += parts[int(random.bounded(int(parts.size())))];
        texts.append(text);
    }
    const TextCollation collation;
    std::vector<int> expected(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        expected[size_t(i)] = i;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return collation.Compare(texts[a], texts[b]) < 0; });
    for (const int threads : {1, 2})
        QCOMPARE(collation.Order(
                     count, [&](int i) { return texts[i]; }, threads),
                 expected);
    const std::atomic<bool> cancelled{true};
    if (count > 0)
        QVERIFY(collation
                    .Order(
                        count, [&](int i) { return texts[i]; }, 1, &cancelled)
                    .empty());
    status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
}

// Digests and dates by their characters: ties of the first eight are told
// by the rest, equal texts in position order.
void TestTextCollation::codeUnitOrder() {
    const QStringList texts{"ABCDEF0123456789B",
                            "0A",
                            "ABCDEF0123456789A",
                            "",
                            "09FF",
                            "ABCDEF01",
                            "0A",
                            "2026-12-17 09:05:00",
                            "2026-12-17 10:00:00"};
    QCOMPARE(TextCollation::CodeUnitOrder(int(texts.size()), [&](int i) { return texts[i]; }),
             (std::vector<int>{3, 4, 1, 6, 7, 8, 5, 2, 0}));
}

QTEST_GUILESS_MAIN(TestTextCollation)
#include "test_text_collation.moc"
