/*
 * Checks the interface texts that MUI loads by language id: that none is empty, that chosen ones
 * read word for word, and that an unknown id leaves the loaded texts alone. Each test makes its
 * own MUI, loads a language and then reads texts by index, either a plain number or a text:: name.
 * The ids are 1033 for English, 2052 for Simplified and 1028 for Traditional Chinese.
 */
#include "language/mui.h"
#include "language/text_numbers.h"

#include <QtTest>

class TestMui : public QObject {
    Q_OBJECT
private slots:
    void everyLanguageFillsAllTexts_data();
    void everyLanguageFillsAllTexts();
    void fixedWording_data();
    void fixedWording();
    void unknownLanguageChangesNothing();
    void hashingTextsDifferInChinese();
};

void TestMui::everyLanguageFillsAllTexts_data() {
    QTest::addColumn<int>("lcid");
    QTest::newRow("English") << 1033;
    QTest::newRow("Simplified Chinese") << 2052;
    QTest::newRow("Traditional Chinese") << 1028;
}

void TestMui::everyLanguageFillsAllTexts() {
    QFETCH(int, lcid);
    MUI mui;
    QVERIFY(mui.LoadLanguage(lcid));
    // Goes through the whole index range, so a text added for one language but forgotten in
    // another fails here with its number.
    for (int i = 0; i < MUI::TextCount; ++i)
        QVERIFY2(!mui[i].isEmpty(), qPrintable(QString("text %1 empty").arg(i)));
    // Texts shared by every language.
    QCOMPARE(mui[text::Sha1], QString("SHA1"));
    QCOMPARE(mui[text::IsoCrc], QString("ISO/CRC"));
    QVERIFY(mui[text::DatePosted].endsWith(" (UTC)"));
    QVERIFY(mui[text::RemainingItems].contains('0')); // a number format: its 0 becomes the count
}

// The rows hold plain indexes, not text:: names, so a text that moves to another position fails
// even if its wording is unchanged.
void TestMui::fixedWording_data() {
    QTest::addColumn<int>("lcid");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("en 0") << 1033 << 0 << "The database has been updated.\nWhether to update?";
    QTest::newRow("en 9") << 1033 << 9 << "Multilingual | Language Pack";
    QTest::newRow("en 50") << 1033 << 50 << "Search | Download";
    QTest::newRow("en 66") << 1033 << 66 << "Show advanced interface";
    QTest::newRow("en 68") << 1033 << 68 << "Enter keywords begin filter";
    QTest::newRow("zh-CN 0") << 2052 << 0 << QString::fromUtf8("数据库已有更新。\n是否更新？");
    QTest::newRow("zh-CN 3") << 2052 << 3 << QString::fromUtf8("文件效验进行中，是否关闭程序？");
    QTest::newRow("zh-CN 9") << 2052 << 9 << QString::fromUtf8("多国语言 | 语言包");
    QTest::newRow("zh-CN 21") << 2052 << 21 << QString::fromUtf8("天");
    QTest::newRow("zh-CN 28") << 2052 << 28 << QString::fromUtf8("剩余0项");
    QTest::newRow("zh-CN 34") << 2052 << 34 << QString::fromUtf8("邮寄日期 (UTC)");
    QTest::newRow("zh-TW 1") << 1028 << 1 << QString::fromUtf8("伺服器連接錯誤。");
    QTest::newRow("zh-TW 4") << 1028 << 4
                             << QString::fromUtf8("用戶端已有新版本，建議更新。\n是否下載新版本？");
    QTest::newRow("zh-TW 20") << 1028 << 20 << QString::fromUtf8("小時");
    QTest::newRow("zh-TW 50") << 1028 << 50 << QString::fromUtf8("查詢 | 下載");
    QTest::newRow("zh-TW 66") << 1028 << 66 << QString::fromUtf8("顯示高級介面");
}

void TestMui::fixedWording() {
    QFETCH(int, lcid);
    QFETCH(int, number);
    QFETCH(QString, text);
    MUI mui;
    QVERIFY(mui.LoadLanguage(lcid));
    QCOMPARE(mui[number], text);
}

// Before the first successful load a text reads as empty, and the refused 1031 keeps it so. The
// ids 0 and -1 are then tried with 2052 loaded, because a refused load must not clear or replace
// what is already there.
void TestMui::unknownLanguageChangesNothing() {
    MUI mui;
    QVERIFY(!mui.LoadLanguage(1031));
    QVERIFY(mui[text::DatabaseUpdated].isEmpty());
    QVERIFY(mui.LoadLanguage(2052));
    const auto before = mui.LanguageString;
    QVERIFY(!mui.LoadLanguage(0));
    QVERIFY(!mui.LoadLanguage(-1));
    QVERIFY(mui.LanguageString == before);
}

void TestMui::hashingTextsDifferInChinese() {
    MUI mui;
    mui.LoadLanguage(1033);
    // English words these two texts alike, so using one in place of the other would show only in
    // Chinese, where they must differ.
    QCOMPARE(mui[text::HashState], mui[text::HashStatus]);
    for (int lcid : {2052, 1028}) {
        // The same object is loaded again each time, so each language has to replace the texts of
        // the one before.
        mui.LoadLanguage(lcid);
        QVERIFY(mui[text::HashState] != mui[text::HashStatus]);
        QVERIFY(mui[text::Found] != mui[text::NotFound]);
    }
}

QTEST_GUILESS_MAIN(TestMui)
#include "test_mui.moc"
