/*
 * Checks how language identifiers map to names, how languages are sorted by name, and how a locale
 * name maps back to an identifier. The table-driven tests take their rows from the function of the
 * same name plus _data, which Qt Test runs first; the sort test builds its own lists.
 */
#include "catalogue/server/workers/language_names.h"

#include <QtTest>

class TestLanguageNames : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void sortKeepsEqualNamesInOrder();
    void lcidOfLocaleName_data();
    void lcidOfLocaleName();
};

void TestLanguageNames::names_data() {
    // Column types must match both the streamed values and the QFETCH types in names(). Hence the
    // u suffixes: a plain 1033 is an int and would be rejected at run time.
    QTest::addColumn<quint32>("lcid");
    QTest::addColumn<QString>("localized");
    QTest::addColumn<QString>("native");
    QTest::newRow("1033") << 1033u << "English (United States)"
                          << "English (United States)";
    QTest::newRow("2052") << 2052u << "Chinese (China)" << QString::fromUtf8("中文（中国）");
    QTest::newRow("1028") << 1028u << "Chinese (Traditional, Taiwan)"
                          << QString::fromUtf8("中文（繁體，台灣）");
    // An identifier without a name gives an empty string from both functions. A null QString would
    // pass too, since it compares equal to an empty one.
    QTest::newRow("unknown") << 0x7777u << ""
                             << "";
}

void TestLanguageNames::names() {
    QFETCH(quint32, lcid);
    QFETCH(QString, localized);
    QFETCH(QString, native);
    QCOMPARE(LanguageNameForLcid(lcid), localized);
    QCOMPARE(NativeLanguageNameForLcid(lcid), native);
}

void TestLanguageNames::sortKeepsEqualNamesInOrder() {
    // Comparing code units would give 2, 3, 5, 4, 1, 6, so the expected order also shows that the
    // sort collates.
    QVector<LanguageEntry> entries = {{1, "german"},  {2, "Chinese"}, {3, "English"},
                                      {4, "chinese"}, {5, "English"}, {6, "Ärabic"}};
    SortLanguagesByName(entries);
    QList<quint32> order;
    for (const auto& e : entries)
        order << e.LCID;
    // Collation puts lower case before upper case for otherwise equal names,
    // and Ä with A; the two "English" keep their order.
    QCOMPARE(order, (QList<quint32>{6, 4, 2, 3, 5, 1}));
    QVector<LanguageEntry> none;
    SortLanguagesByName(none);
    QVector<LanguageEntry> one = {{9, "x"}};
    SortLanguagesByName(one);
    QCOMPARE(one.first().LCID, 9u);
}

void TestLanguageNames::lcidOfLocaleName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("lcid");
    QTest::newRow("en_US.UTF-8") << "en_US.UTF-8" << 1033u;
    QTest::newRow("zh_CN.UTF-8") << "zh_CN.UTF-8" << 2052u;
    QTest::newRow("zh_TW") << "zh_TW" << 1028u;
    // The modifier after @ is ignored, like the codeset after the dot above.
    QTest::newRow("de_DE@euro") << "de_DE@euro" << 1031u;
    QTest::newRow("C") << "C" << 0u;
    QTest::newRow("empty") << "" << 0u;
}

void TestLanguageNames::lcidOfLocaleName() {
    QFETCH(QString, name);
    QFETCH(quint32, lcid);
    QCOMPARE(LcidForLocaleName(name), lcid);
}

QTEST_GUILESS_MAIN(TestLanguageNames)
#include "test_language_names.moc"
