/*
 * These tests check the texts that the item list, its tooltip, the clipboard and the status line
 * show for catalogue data. One invented product serves as the sample, once as an ItemDetails
 * record for the column texts and once as a finished row of strings for the tooltip and the
 * clipboard. Labels come from the English language table, and separators are passed in explicitly
 * wherever numbers or times are formatted. The expected strings thus do not depend on the regional
 * settings of the machine.
 */
#include "browser/item_texts.h"
#include "invented_catalogue.h"

#include <QDate>
#include <QtTest>

// Makes the type known to Qt's meta-type system, so that it can be the type of a column in a test
// table. It has to stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(DisplaySeparators)

namespace {

// OLE Automation date of a UTC date and time.
double Ole(int y, int m, int d, int h, int min, int s) {
    // The whole part counts days since 30 December 1899 and the fraction is the time of day.
    // 2010-07-09 15:57:00 gives 40368 days plus 57420 / 86400, about 40368.6646. The sum is right
    // for dates from that first day on; earlier ones store the fraction differently.
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 3600 + min * 60 + s) / 86400.0;
}

// Takes thousands, decimal and time in that order. All three are plain QChar, so swapped arguments
// would compile without complaint.
DisplaySeparators Separators(QChar thousands, QChar decimal, QChar time) {
    DisplaySeparators sep;
    sep.thousands = thousands;
    sep.decimal = decimal;
    sep.time = time;
    return sep;
}

MUI English() {
    MUI mui;
    mui.LoadLanguage(MUI::English);
    return mui;
}

// A product of the invented catalogue and an item of it.
const QString kProduct = invented::Name(invented::kSkylane, invented::kWave6);
// Uses kProduct and must stay below it, because the constants of one source file are initialised
// from top to bottom.
const QString kItem = kProduct + " (x64)";

// A row as the item list holds it: caption, five shown and three hidden texts.
QStringList Row() {
    // The order must match the columns of ItemRowText, since the tooltip and the clipboard text
    // pick their values by position. Sizes and dates are already formatted here.
    return {kItem,
            "sky_w6.iso",
            "4,294,967,296",
            "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12",
            "C1D2E3F4",
            "2010-07-09 15:57:00",
            "ed2k://|file|sky_w6.iso|4294967296|AB|/",
            "Operating Systems",
            kProduct};
}

} // namespace

class TestItemTexts : public QObject {
    Q_OBJECT
private slots:
    void rowTexts_data();
    void rowTexts();
    void summary_data();
    void summary();
    void infoTip();
    void clipboardTexts();
    void statusLine_data();
    void statusLine();
};

void TestItemTexts::rowTexts_data() {
    QTest::addColumn<DisplaySeparators>("sep");
    QTest::addColumn<QStringList>("expected");
    // The grouping applies to the size column only; the size inside the link keeps its bare
    // digits, or the link would not be valid.
    QTest::newRow("comma and colon") << Separators(',', '.', ':')
                                     << QStringList{kItem,
                                                    "sky_w6.iso",
                                                    "4,294,967,296",
                                                    "SHA",
                                                    "CRC",
                                                    "2010-07-09 15:57:00",
                                                    "ed2k://|file|sky_w6.iso|4294967296|AB|/",
                                                    "Operating Systems",
                                                    kProduct};
    // The time separator replaces the colons of the time, while the dashes of the date stay.
    QTest::newRow("dot and period") << Separators('.', ',', '.')
                                    << QStringList{kItem,
                                                   "sky_w6.iso",
                                                   "4.294.967.296",
                                                   "SHA",
                                                   "CRC",
                                                   "2010-07-09 15.57.00",
                                                   "ed2k://|file|sky_w6.iso|4294967296|AB|/",
                                                   "Operating Systems",
                                                   kProduct};
}

void TestItemTexts::rowTexts() {
    QFETCH(DisplaySeparators, sep);
    QFETCH(QStringList, expected);
    ItemDetails item;
    item.DetailsName = kItem;
    item.FileName = "sky_w6.iso";
    item.FileSize = "4294967296";
    item.SHA1 = "SHA";
    item.ISOCRC = "CRC";
    item.DatePosted = Ole(2010, 7, 9, 15, 57, 0);
    item.FileID = "AB";
    item.ProductType = "Operating Systems";
    item.ProductName = kProduct;
    QStringList texts;
    // Collects every column up to ItemColumnCount. Comparing whole lists also catches a column
    // added or removed without a matching expectation.
    for (int column = 0; column < ItemColumnCount; ++column)
        texts.append(ItemRowText(EncodedItem(item).Record(), column, sep));
    QCOMPARE(texts, expected);

    // FileID supplies the hash part of the link, "AB" above, so clearing it must empty the link
    // column.
    item.FileID.clear(); // no hash, no link
    QCOMPARE(ItemRowText(EncodedItem(item).Record(), ColLink, sep), QString());
}

void TestItemTexts::summary_data() {
    QTest::addColumn<qint64>("selected");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<qint64>("selectedBytes");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<QString>("expected");
    // The ll suffix gives the numbers the type of the qint64 columns; a plain 0 would be an int,
    // which Qt Test rejects as a mismatch.
    QTest::newRow("nothing") << 0ll << 0ll << 0ll << 0ll << "Items: 0 / 0 | Size: 0Byte / 0Byte";
    // 4702989189 / 2^30 is 4.38 and 3529431823482 / 2^40 is 3.21, each rounded to two decimals.
    // The row count is grouped as well.
    QTest::newRow("example") << 2ll << 1234ll << 4702989189ll << 3529431823482ll
                             << "Items: 2 / 1,234 | Size: 4.38GB / 3.21TB";
    // Each size chooses its own unit: 1023 is still shown in bytes, while 1536 is 1.5 times 1024.
    QTest::newRow("small") << 1ll << 3ll << 1023ll << 1536ll
                           << "Items: 1 / 3 | Size: 1,023Byte / 1.50KB";
}

void TestItemTexts::summary() {
    QFETCH(qint64, selected);
    QFETCH(qint64, rows);
    QFETCH(qint64, selectedBytes);
    QFETCH(qint64, totalBytes);
    QFETCH(QString, expected);
    QCOMPARE(SelectionSummaryText(English(), selected, rows, selectedBytes, totalBytes,
                                  Separators(',', '.', ':')),
             expected);
}

void TestItemTexts::infoTip() {
    // Product type and name come first although they are the last two texts of the row. The link
    // is left out, and no line break follows the last line.
    QCOMPARE(ItemInfoTip(English(), Row()),
             QString("Product Type: Operating Systems\n"
                     "Product Name: %1\n"
                     "Name: %2\n"
                     "File Name: sky_w6.iso\n"
                     "File Size: 4,294,967,296\n"
                     "SHA1: 2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12\n"
                     "ISO/CRC: C1D2E3F4\n"
                     "Date Posted (UTC): 2010-07-09 15:57:00")
                 .arg(kProduct, kItem));
}

void TestItemTexts::clipboardTexts() {
    // With nothing selected the text is empty. Otherwise each link, the last one included, ends
    // with a carriage return and line feed.
    QCOMPARE(ClipboardText({}), QString());
    QCOMPARE(ClipboardText({"ed2k://|file|a|1|A|/", "ed2k://|file|b|2|B|/"}),
             QString("ed2k://|file|a|1|A|/\r\ned2k://|file|b|2|B|/\r\n"));

    const MUI mui = English();
    QCOMPARE(DetailsClipboardText(mui, {}), QString());
    // The placeholder row: only its caption is set.
    QCOMPARE(DetailsClipboardText(mui, {{"No results"}}),
             QString("Product Type: \r\nProduct Name: \r\nName: No results\r\nFile Name: \r\n"
                     "File Size: \r\nSHA1: \r\nISO/CRC: \r\nDate Posted (UTC): \r\n\r\n"));
    // One item's details are the tooltip text with Windows line ends, then the end of the last
    // line and one blank line.
    const QString one = DetailsClipboardText(mui, {Row()});
    QCOMPARE(one, ItemInfoTip(mui, Row()).replace("\n", "\r\n") + "\r\n\r\n");
    // As each item brings its own blank line, two items are simply joined, with no separator
    // between them.
    QCOMPARE(DetailsClipboardText(mui, {Row(), Row()}), one + one);
}

void TestItemTexts::statusLine_data() {
    QTest::addColumn<quint32>("items");
    QTest::addColumn<bool>("checking");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");
    const QString base = "Database - Version 1.0.0.12 | Update 2010-07-09 15:57:00 | Items 12,345";
    // The step is shown out of five, in brackets after the catalogue's data.
    QTest::newRow("downloading") << 12345u << false << true << 3 << ""
                                 << base + " [Update progress 3/5]";
    // With both activities running only the check is named, and the progress is held back.
    QTest::newRow("checking wins")
        << 12345u << true << true << 3 << "" << base + " [Checking for updates]";
    // The step is still 3 here, left from a download, but with downloadActive off it must not
    // appear.
    QTest::newRow("idle") << 12345u << false << false << 3 << "" << base;
    // statusLine() sets a version and a date in every row. With no items both are dropped, and an
    // idle line says that it waits for an update.
    QTest::newRow("empty, idle") << 0u << false << false << 0 << ""
                                 << "Database [Waiting update]";
    QTest::newRow("empty, checking") << 0u << true << false << 0 << ""
                                     << "Database [Checking for updates]";
    QTest::newRow("empty, downloading") << 0u << false << true << 0 << ""
                                        << "Database [Update progress 0/5]";
    // The download's note follows its progress, and only while it runs.
    QTest::newRow("downloading with a note") << 12345u << false << true << 1 << "Reading the rows"
                                             << base + " [Update progress 1/5] Reading the rows";
    // A note left behind by a finished download must disappear along with its progress.
    QTest::newRow("note after the download")
        << 12345u << false << false << 5 << "Reading the rows" << base;
}

void TestItemTexts::statusLine() {
    QFETCH(quint32, items);
    QFETCH(bool, checking);
    QFETCH(bool, downloading);
    QFETCH(int, step);
    QFETCH(QString, note);
    QFETCH(QString, expected);
    CatalogueStatus status;
    status.itemCount = items;
    status.versionText = "1.0.0.12";
    // The same moment as in the base text above, so the line must turn the day number back into
    // that date and time without losing a second.
    status.databaseUpdate = Ole(2010, 7, 9, 15, 57, 0);
    status.updateCheckActive = checking;
    status.downloadActive = downloading;
    status.downloadStep = step;
    status.downloadNote = note;
    QCOMPARE(StatusLineText(English(), status, Separators(',', '.', ':')), expected);
}

QTEST_GUILESS_MAIN(TestItemTexts)
#include "test_item_texts.moc"
