/*
 * Checks the text shown for numbers, dates and strings that came from elsewhere by comparing each
 * formatter's result with a literal expected string. Qt Test calls a slot ending in _data first to
 * fill a table, then runs its namesake once per row, where QFETCH picks up the columns by name.
 * The number and date formatters take their separators as an argument, in the order group,
 * decimal, time. The cases share no state, so they can run in any order.
 */
#include "invented_catalogue.h"
#include "platform/display_format.h"

#include <QtTest>
#include <cmath>
#include <limits>

class TestDisplayFormat : public QObject {
    Q_OBJECT
private slots:
    void groupedInteger_data();
    void groupedInteger();
    void fixed2_data();
    void fixed2();
    void oleDateTime_data();
    void oleDateTime();
    void bidiIsolated_data();
    void bidiIsolated();
    void escapedControls_data();
    void escapedControls();
};

void TestDisplayFormat::groupedInteger_data() {
    // A column's type must match both the values streamed into it and the QFETCH that reads it,
    // hence the qint64 casts on plain literals below.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("12345") << qint64(12345) << "12,345";
    QTest::newRow("4294967296") << qint64(4294967296) << "4,294,967,296";
    QTest::newRow("-1234") << qint64(-1234) << "-1,234";
    // The magnitude of the minimum, 2^63, does not fit in a qint64, so a formatter that simply
    // negated the value first would overflow here.
    QTest::newRow("min") << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
}

void TestDisplayFormat::groupedInteger() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(FormatGroupedInteger(value, DisplaySeparators{}), text);
    DisplaySeparators blank{QChar(0x202F), QLatin1Char(','), QLatin1Char(':')};
    // The commas in the expected text are all group marks, so swapping them gives the expected
    // text for the narrow no-break space, U+202F.
    QCOMPARE(FormatGroupedInteger(value, blank), QString(text).replace(',', QChar(0x202F)));
}

void TestDisplayFormat::fixed2_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("grouped");
    QTest::addColumn<QString>("plain");
    QTest::newRow("0") << 0.0 << "0.00"
                       << "0.00";
    // 2.125 is exact in binary, so this is a true tie: rounding half to even would give 2.12.
    QTest::newRow("half up") << 2.125 << "2.13"
                             << "2.13";
    // Ties go away from zero on the negative side too; rounding them upwards would give -2.12.
    QTest::newRow("negative half away") << -2.125 << "-2.13"
                                        << "-2.13";
    QTest::newRow("thousands") << 1234567.891 << "1,234,567.89"
                               << "1234567.89";
    // Rounding turns 999.999 into 1000.00, which gains a digit, so the group mark has to be placed
    // after rounding.
    QTest::newRow("carry") << 999.999 << "1,000.00"
                           << "1000.00";
}

void TestDisplayFormat::fixed2() {
    QFETCH(double, value);
    QFETCH(QString, grouped);
    QFETCH(QString, plain);
    QCOMPARE(FormatGroupedFixed2(value, DisplaySeparators{}), grouped);
    QCOMPARE(FormatFixed2(value, DisplaySeparators{}), plain);
}

void TestDisplayFormat::oleDateTime_data() {
    QTest::addColumn<double>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0.0 << "1899-12-30 00:00:00";
    // Day 1 is the day after 1899-12-30, and the half is twelve hours.
    QTest::newRow("noon") << 1.5 << "1899-12-31 12:00:00";
    // 2010-07-09 15:57:00 is day 40368 plus 15h57m.
    QTest::newRow("catalogue date") << 40368.0 + (15 * 60 + 57) / 1440.0 << "2010-07-09 15:57:00";
    QTest::newRow("leap day") << 36585.25 << "2000-02-29 06:00:00";
    // Before the epoch the fraction is still the time of day.
    QTest::newRow("before epoch") << -1.25 << "1899-12-29 06:00:00";
    // About 9 microseconds short of midnight: rounding to whole seconds must carry into the date
    // and give day 2, not 24:00:00 on day 1.
    QTest::newRow("rounds to next day") << 1.9999999999 << "1900-01-01 00:00:00";
    // Values with no calendar date give an empty text.
    QTest::newRow("nan") << std::nan("") << "";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
    // Three million days is over 8,200 years, which lands past year 9999 and its four digits.
    QTest::newRow("beyond 9999") << 3.0e6 << "";
}

void TestDisplayFormat::oleDateTime() {
    QFETCH(double, date);
    QFETCH(QString, text);
    QCOMPARE(FormatOleDateTime(date, DisplaySeparators{}), text);
    DisplaySeparators dot{QLatin1Char(','), QLatin1Char('.'), QLatin1Char('.')};
    QString dotted = text;
    // In "1899-12-30 00:00:00" the colons sit at positions 13 and 16. The rows without a date
    // expect an empty text with these separators as well, and have no such positions to overwrite.
    if (!dotted.isEmpty()) {
        dotted[13] = '.';
        dotted[16] = '.';
    }
    QCOMPARE(FormatOleDateTime(date, dot), dotted);
}

// A text from elsewhere is isolated only when it could reorder what follows
// it: an override mark, a right-to-left letter; never plain or CJK text.
void TestDisplayFormat::bidiIsolated_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isolated");
    QTest::newRow("ascii") << invented::Name(invented::kSkylaneServer, invented::kBerth10) + ".iso"
                           << false;
    QTest::newRow("chinese") << invented::Name(invented::kGuildZhHans, invented::kGuildZhHant)
                             << false;
    QTest::newRow("empty") << QString() << false;
    // The override makes what follows it display reversed, so this name would look like
    // "invoiceexe.pdf".
    QTest::newRow("right-to-left override") << QString::fromUtf8("invoice\u202Efdp.exe") << true;
    QTest::newRow("left-to-right embedding") << QString::fromUtf8("a\u202Ab") << true;
    // Text that brings its own isolate marks is still wrapped, so the result holds two nested
    // pairs.
    QTest::newRow("an isolate already") << QString::fromUtf8("\u2067x\u2069") << true;
    QTest::newRow("hebrew") << QString::fromUtf8("עברית") << true;
    QTest::newRow("arabic") << QString::fromUtf8("العربية") << true;
}

void TestDisplayFormat::bidiIsolated() {
    QFETCH(QString, text);
    QFETCH(bool, isolated);
    const QString shown = BidiIsolated(text);
    // U+2068 opens an isolate whose direction comes from its first strong character, and U+2069
    // closes it. The text between them must be unchanged.
    QCOMPARE(shown, isolated ? QChar(0x2068) + text + QChar(0x2069) : text);
}

void TestDisplayFormat::escapedControls_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepLineBreaks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Quillaby 中文 ✓" << false << "Quillaby 中文 ✓";
    // Just the ESC character is replaced; the "[2J" after it stays as ordinary text.
    QTest::newRow("a terminal's escape") << "\x1b[2Jgone" << false << "\\x1b[2Jgone";
    // U+009B is appended as a QChar because a lone 0x9b byte inside the literal would not be valid
    // UTF-8.
    QTest::newRow("line breaks, DEL and C1")
        << QString("a\nb\rc\x7f") + QChar(0x9B) << false << "a\\x0ab\\x0dc\\x7f\\x9b";
    // The flag spares the newline but not the tab, which still becomes \x09.
    QTest::newRow("line breaks left for a later escape") << "a\nb\tc" << true << "a\nb\\x09c";
}

void TestDisplayFormat::escapedControls() {
    QFETCH(QString, text);
    QFETCH(bool, keepLineBreaks);
    QFETCH(QString, shown);
    QCOMPARE(EscapedControls(text, keepLineBreaks), shown);
}

// The guiless main needs no display. The .moc include after it is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDisplayFormat)
#include "test_display_format.moc"
