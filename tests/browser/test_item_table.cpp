#include "browser/item_table.h"
#include "browser/item_texts.h"
#include "platform/text_collation.h"
#include "support/items.h"

#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <unicode/uloc.h>

namespace {

// Names with long shared beginnings, letter case and digits to take by value.
void FillItems(Items& items, int count) {
    const QStringList lines{"Quill Studio", "quill studio", "Skylane Wave", "Ärger Kit", "中文版"};
    QRandomGenerator random(20261217);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1 %2 (x64) - DVD")
                                 .arg(lines[int(random.bounded(int(lines.size())))])
                                 .arg(random.bounded(40));
        ItemDetails item = CatalogueItem(quint32(i + 1), name,
                                         QStringLiteral("disc_%1.iso").arg(random.bounded(500)),
                                         QString::number(random.bounded(1000)));
        item.SHA1 = QString::number(random.generate64(), 16).toUpper().rightJustified(40, '0');
        items.Add(item);
    }
}

// Each item's place when the column's texts are ordered as the list sorts them.
std::vector<qint32> Expected(const ItemTable& table, int column) {
    const auto textOf = [&](int i) { return ItemRowText(table.Item(i), column); };
    const std::vector<int> order = column == ColSHA1
                                       ? TextCollation::CodeUnitOrder(table.Count(), textOf)
                                       : TextCollation().Order(table.Count(), textOf, 1);
    std::vector<qint32> ranks(order.size(), 0);
    for (size_t place = 0; place < order.size(); ++place)
        ranks[size_t(order[place])] = qint32(place);
    return ranks;
}

} // namespace

class TestItemTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textRanks_data();
    void textRanks();
    void clearStopsThePreparation();
};

void TestItemTable::initTestCase() {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    QVERIFY(U_SUCCESS(status));
}

// The ranks are the same whether they were prepared ahead and finished, asked
// for while the preparation runs (which stops it), or not prepared at all.
void TestItemTable::textRanks_data() {
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<bool>("waited");
    QTest::newRow("not prepared") << false << false;
    QTest::newRow("asked at once") << true << false;
    QTest::newRow("asked once prepared") << true << true;
}

void TestItemTable::textRanks() {
    QFETCH(bool, prepared);
    QFETCH(bool, waited);
    Items items;
    FillItems(items, 20000);
    ItemTable table;
    table.Build(items);
    if (prepared)
        table.PrepareTextRanks({ColName, ColFileName});
    // Asked only once the preparation is done, so that its results are taken.
    if (waited)
        QVERIFY(QTest::qWaitFor(
            [&] {
                return table.TextRanksPrepared(ColName) && table.TextRanksPrepared(ColFileName);
            },
            30000));
    for (const int column : {int(ColName), int(ColFileName), int(ColSHA1)})
        QVERIFY2(table.TextRanks(column) == Expected(table, column),
                 qPrintable(QString::number(column)));
    QCOMPARE(&table.TextRanks(ColName), &table.TextRanks(ColName)); // kept
}

// A catalogue replaced while its names are being prepared: the preparation
// stops, and the new catalogue's ranks are its own.
void TestItemTable::clearStopsThePreparation() {
    Items first, second;
    FillItems(first, 50000);
    FillItems(second, 300);
    ItemTable table;
    table.Build(first);
    table.PrepareTextRanks({ColName, ColFileName});
    table.Build(second); // clears, waiting for the preparation to stop
    QCOMPARE(table.TextRanks(ColName), Expected(table, ColName));
    table.PrepareTextRanks({ColName});
    // Destroyed with the preparation running: the destructor stops it too.
}

QTEST_GUILESS_MAIN(TestItemTable)
#include "test_item_table.moc"
