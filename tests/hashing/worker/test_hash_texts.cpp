// The texts of the files page: row states, times, the remaining-time status
// line and the details of a matching catalogue item.

#include "catalogue/records.h"
#include "hashing/worker/hash_texts.h"
#include "language/mui.h"
#include "support/system_locale_check.h"

#include <QtTest>

// Checks the exact texts of the files page by calling the text functions directly and comparing
// whole strings, so a changed space or decimal sign fails a test. Where there are many cases, a
// slot ending in _data fills a table and the slot of the same name runs once for each row. The
// English language table is loaded before the first test and shared from then on; tests of other
// languages load a table of their own. Number and time signs are passed in as separate values,
// which keeps most results independent of the machine's locale.
Q_DECLARE_METATYPE(RunProgress)

namespace {

// The three signs are, in order, the one between thousands, the decimal sign and the one between
// hours, minutes and seconds.
const DisplaySeparators kEnglish{QLatin1Char(','), QLatin1Char('.'), QLatin1Char(':')};
const DisplaySeparators kGerman{QLatin1Char('.'), QLatin1Char(','), QLatin1Char(':')};
// The time sign differs from the other two sets, so a time text that ignored its separators would
// show.
const DisplaySeparators kDottedTime{QLatin1Char(' '), QLatin1Char(','), QLatin1Char('.')};

} // namespace

Q_DECLARE_METATYPE(DisplaySeparators)

class TestHashTexts : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots; if the load fails, Qt Test runs none of them.
    void initTestCase() { QVERIFY(mui_.LoadLanguage(MUI::English)); }

    void rowTexts();
    void remaining_data();
    void remaining();
    void statusLine_data();
    void statusLine();
    void statusLineFollowsLanguage();
    void runProgress_data();
    void runProgress();
    void detailLines();
    void datesInChinese_data();
    void datesInChinese();

private:
    // Stays English for the whole run. Tests that need another language create a local table
    // instead of reloading this one, so the order of the slots does not matter.
    MUI mui_;
};

void TestHashTexts::rowTexts() {
    QCOMPARE(HashBeginStateText(mui_), QStringLiteral("Hash(0.00%)"));
    // Rounded to two decimals, not cut: 37.515 gives 37.52. With the German signs the digits stay
    // and just the decimal sign changes.
    QCOMPARE(HashStateText(mui_, 37.515, kEnglish), QStringLiteral("Hash(37.52%)"));
    QCOMPARE(HashStateText(mui_, 37.515, kGerman), QStringLiteral("Hash(37,52%)"));
    // A file hashed within a millisecond: 0.001 s shows as 0.00.
    QCOMPARE(ElapsedText(mui_, 0.001, kEnglish), QStringLiteral("0.00Seconds"));
    QCOMPARE(ElapsedText(mui_, 12.345, kEnglish), QStringLiteral("12.35Seconds"));
    // Elapsed time stays in seconds however long it is, unlike the remaining time, and takes no
    // thousands sign although kEnglish has one.
    QCOMPARE(ElapsedText(mui_, 1234.5, kEnglish), QStringLiteral("1234.50Seconds"));
    QCOMPARE(SpeedText(45.666, kEnglish), QStringLiteral("45.67MB/s"));
    QCOMPARE(SpeedText(45.666, kGerman), QStringLiteral("45,67MB/s"));

    // The 999 milliseconds are there to show that the time is cut to the second: 05:07:03, not
    // 05:07:04.
    const QDateTime at(QDate(2010, 7, 9), QTime(5, 7, 3, 999));
    QCOMPARE(QueueTimeText(at, kEnglish), QStringLiteral("2010-07-09 05:07:03"));
    // The time sign follows the separators while the hyphens of the date stay.
    QCOMPARE(QueueTimeText(at, kDottedTime), QStringLiteral("2010-07-09 05.07.03"));
    // An invalid time gives an empty text.
    QCOMPARE(QueueTimeText(QDateTime(), kEnglish), QString());
}

// The unit is chosen from the unrounded seconds, with the bounds 60, 3600 and 86400 belonging to
// the larger unit. Rounding to two decimals comes afterwards.
void TestHashTexts::remaining_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("below a minute") << 59.994 << "59.99Seconds";
    // 59.996 is below 60, so the unit is seconds, and rounding then turns the number into 60.00.
    QTest::newRow("rounds up to 60 but stays seconds") << 59.996 << "60.00Seconds";
    QTest::newRow("exactly a minute") << 60.0 << "1.00Minutes";
    // 184.8 / 60 = 3.08.
    QTest::newRow("minutes") << 184.8 << "3.08Minutes";
    QTest::newRow("exactly an hour") << 3600.0 << "1.00Hours";
    // 86399 / 3600 = 23.9997, which rounds to 24.00 but has not reached the bound for days.
    QTest::newRow("just below a day") << 86399.0 << "24.00Hours";
    QTest::newRow("exactly a day") << 86400.0 << "1.00Days";
    QTest::newRow("many days") << 86400.0 * 400.5 << "400.50Days";
    QTest::newRow("nothing left") << 0.0 << "0.00Seconds";
}

void TestHashTexts::remaining() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(RemainingText(mui_, seconds, kEnglish), text);
}

// The share is done / (total + waiting), and the time left is elapsed * (total + waiting - done) /
// done. In the second row that is 100 / 1000 = 10 % and 10 s * 900 / 100 = 90 s, or 1.50 minutes.
void TestHashTexts::statusLine_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("hasRows");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("waiting");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("line");

    // 40 % of the only file in 2 s: 3 s to go.
    QTest::newRow("one file") << true << true << qint64(400) << qint64(1000) << qint64(0)
                              << qint64(2000) << "Hash - 40.00% | Remainder - 3.00Seconds";
    // Waiting files count in the total, not in the done bytes: 100 of 1000.
    QTest::newRow("waiting files in the total")
        << true << true << qint64(100) << qint64(200) << qint64(800) << qint64(10000)
        << "Hash - 10.00% | Remainder - 1.50Minutes";
    // 36 s for 1 of 1000 bytes leaves 36 * 999 = 35964 s, and 35964 / 3600 = 9.99 hours.
    QTest::newRow("hours") << true << true << qint64(1) << qint64(1000) << qint64(0)
                           << qint64(36000) << "Hash - 0.10% | Remainder - 9.99Hours";
    // With no bytes done there is no pace to divide by, so the whole line is empty, the percentage
    // included.
    QTest::newRow("nothing done yet")
        << true << true << qint64(0) << qint64(1000) << qint64(0) << qint64(500) << "";
    QTest::newRow("between files")
        << true << true << qint64(0) << qint64(0) << qint64(5000) << qint64(0) << "";
    // The numbers are those of the first row, so the inactive run alone empties the line.
    QTest::newRow("run ended") << false << true << qint64(400) << qint64(1000) << qint64(0)
                               << qint64(2000) << "";
    QTest::newRow("empty list") << true << false << qint64(400) << qint64(1000) << qint64(0)
                                << qint64(2000) << "";
}

void TestHashTexts::statusLine() {
    QFETCH(bool, active);
    QFETCH(bool, hasRows);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, waiting);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, line);
    StatusLineInput in;
    in.hashingActive = active;
    in.hasRows = hasRows;
    in.bytesDone = done;
    in.bytesTotal = total;
    in.waitingBytes = waiting;
    in.elapsedMs = elapsedMs;
    QCOMPARE(HashStatusLine(mui_, in, kEnglish), line);
}

void TestHashTexts::statusLineFollowsLanguage() {
    MUI chinese;
    QVERIFY(chinese.LoadLanguage(MUI::SimplifiedChinese));
    // Filled by position, so it depends on the member order: active, has rows, done, total,
    // waiting, elapsed milliseconds.
    StatusLineInput in{true, true, 400, 1000, 0, 2000};
    const QString line = HashStatusLine(chinese, in, kGerman);
    // The words come from the loaded table and the decimal comma from the separators, which shows
    // that the two are independent of each other.
    QCOMPARE(line, chinese[16] + " - 40,00% | " + chinese[26] + " - 3,00" + chinese[18]);
}

void TestHashTexts::runProgress_data() {
    QTest::addColumn<qint32>("language");
    QTest::addColumn<RunProgress>("run");
    QTest::addColumn<QString>("line");
    // 1,234 of 25,000 files; 3 MiB of 12 MiB in 6 s: 18 s left at that pace.
    const RunProgress many{1234, 25000, 3 << 20, 12 << 20, 6000};
    // Sizes count in steps of 1024, so 3 << 20 bytes are 3.00MB, and the file counts take the
    // thousands sign.
    QTest::newRow("many files") << MUI::English << many
                                << "1,234 of 25,000 files (3.00MB of 12.00MB) | Remainder - "
                                   "18.00Seconds";
    QTest::newRow("Simplified Chinese")
        << MUI::SimplifiedChinese << many
        << QString::fromUtf8("第 1,234 / 25,000 个文件（3.00MB / 12.00MB） | 剩余时间 - 18.00秒");
    // Without bytes read the time part is left out together with its bar, but the counts still
    // show.
    QTest::newRow("nothing read yet: no time left")
        << MUI::English << RunProgress{0, 3, 0, 4096, 0} << "0 of 3 files (0Byte of 4.00KB)";
    // Nothing is left to read, so the time part is dropped rather than shown as 0.00Seconds.
    QTest::newRow("all done") << MUI::English << RunProgress{3, 3, 4096, 4096, 50}
                              << "3 of 3 files (4.00KB of 4.00KB)";
    QTest::newRow("no run") << MUI::English << RunProgress{} << "";
}

// Where a run over the whole queue stands, in the interface language.
void TestHashTexts::runProgress() {
    QFETCH(qint32, language);
    QFETCH(RunProgress, run);
    QFETCH(QString, line);
    MUI mui;
    QVERIFY(mui.LoadLanguage(language));
    QCOMPARE(RunProgressLine(mui, run, kEnglish), line);
}

void TestHashTexts::detailLines() {
    ItemDetails item;
    // The ID appears in none of the expected lines.
    item.ID = 7;
    item.ProductType = "Operating Systems";
    item.ProductName = "Example OS";
    item.DetailsName = "Example OS 1.0 (English)";
    item.FileName = "example.iso";
    item.FileSize = "1234567";
    item.SHA1 = "A9993E364706816ABA3E25717850C26C9CD0D89D";
    item.ISOCRC = "352441C2";
    // A count of days with the time of day as the fraction; day 0 falls on 1899-12-30.
    item.DatePosted = 40368.0; // 2010-07-09, midnight

    const QStringList lines = MatchDetailLines(mui_, item, kEnglish);
    // Checked before the indexing below, since a failed QCOMPARE leaves the test at once.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral("Product Type: Operating Systems"));
    QCOMPARE(lines[1], QStringLiteral("Product Name: Example OS"));
    QCOMPARE(lines[2], QStringLiteral("Name: Example OS 1.0 (English)"));
    QCOMPARE(lines[3], QStringLiteral("File Name: example.iso"));
    QCOMPARE(lines[4], QStringLiteral("File Size: 1,234,567"));
    QCOMPARE(lines[5], QStringLiteral("SHA1: A9993E364706816ABA3E25717850C26C9CD0D89D"));
    QCOMPARE(lines[6], QStringLiteral("ISO/CRC: 352441C2"));
    QCOMPARE(lines[7], QStringLiteral("Date Posted (UTC): 2010-07-09"));

    // With a time of day the time follows the date; midnight shows the date alone.
    QCOMPARE(DatePostedText(40368.5, kEnglish), QStringLiteral("2010-07-09 12:00:00"));
    QCOMPARE(DatePostedText(40368.5, kDottedTime), QStringLiteral("2010-07-09 12.00.00"));
    QCOMPARE(DatePostedText(40368.0, kEnglish), QStringLiteral("2010-07-09"));
    // A day number far beyond the usable dates gives an empty text.
    QCOMPARE(DatePostedText(1e9, kEnglish), QString());
}

void TestHashTexts::datesInChinese_data() {
    QTest::addColumn<qint32>("language");
    QTest::newRow("Simplified Chinese") << MUI::SimplifiedChinese;
    QTest::newRow("Traditional Chinese") << MUI::TraditionalChinese;
}

// Under whatever system locale the run has (C, or Chinese in the second run),
// no date the page shows carries a month's name or any Latin letter.
void TestHashTexts::datesInChinese() {
    QFETCH(qint32, language);
    // Without the requested locale the test would run under another one and prove nothing, so it
    // is skipped with the reason.
    if (const QString missing = MissingRequestedLocale(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    MUI mui;
    QVERIFY(mui.LoadLanguage(language));
    ItemDetails item;
    // The fraction 0.2963425926 * 86400 is 25604 s, which is 7 h 6 min 44 s.
    item.DatePosted = 46374.2963425926; // 2026-12-18 07:06:44
    // No separators are passed here, so the functions' own choice applies, unlike in the tests
    // above.
    const QString line = MatchDetailLines(mui, item).last();
    // The label itself holds Latin letters, so it is cut off before the search for them.
    const QString posted = line.mid(line.indexOf(QStringLiteral(": ")) + 2); // after "... (UTC): "
    const QString queued = QueueTimeText(QDateTime(QDate(2026, 12, 18), QTime(7, 6, 24)));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const QString& shown : {posted, queued}) {
        QVERIFY2(!shown.contains(latin), qPrintable(shown));
        // Compared up to the hour, because the sign that follows it may differ with the locale.
        QVERIFY2(shown.contains(QStringLiteral("2026-12-18 07")), qPrintable(shown));
    }
}

QTEST_GUILESS_MAIN(TestHashTexts)
#include "test_hash_texts.moc"
