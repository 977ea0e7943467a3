#pragma once

#include <QChar>
#include <QDate>
#include <QString>

// The separators the user's locale uses when numbers and dates are shown.
struct DisplaySeparators {
    QChar thousands = QLatin1Char(',');
    QChar decimal = QLatin1Char('.');
    QChar time = QLatin1Char(':');

    // Read once from the system locale (LC_NUMERIC / LC_TIME through QLocale).
    static const DisplaySeparators& System();
};

// ",0": an integer with thousands separators.
QString FormatGroupedInteger(qint64 value,
                             const DisplaySeparators& sep = DisplaySeparators::System());

// ",0.00": thousands separators and exactly two decimals, rounded half away from zero.
QString FormatGroupedFixed2(double value,
                            const DisplaySeparators& sep = DisplaySeparators::System());

// "0.00": exactly two decimals without thousands separators.
QString FormatFixed2(double value, const DisplaySeparators& sep = DisplaySeparators::System());

// The calendar day of an OLE Automation date (days since 1899-12-30) and the
// milliseconds into it: the fraction is the time of day, counted forward from
// midnight also before the epoch. False for a value no calendar holds.
bool SplitOleDate(double oleDate, QDate* date, qint64* msecs);
// And back: the OLE Automation date of a calendar day and time, as they
// stand, without time-zone conversion.
double OleDateFromDateTime(const QDate& date, const QTime& time);

// "yyyy-mm-dd hh:mm:ss" with the user's time separator: the one form of every
// date and time the window shows, in every interface language (never a
// month's name). "yyyy-mm-dd" alone when `time` is invalid; empty when `date` is.
QString FormatDateTime(const QDate& date, const QTime& time,
                       const DisplaySeparators& sep = DisplaySeparators::System());

// "yyyy-mm-dd hh:mm:ss" of an OLE Automation date (days since 1899-12-30),
// shown as stored: no time-zone conversion. Empty for a value outside years 1..9999.
QString FormatOleDateTime(double oleDate,
                          const DisplaySeparators& sep = DisplaySeparators::System());

// A text from elsewhere (the catalogue server, a file name) as it is shown
// among other texts: in a first-strong isolate (U+2068 ... U+2069) when it
// holds anything that takes part in bidirectional layout (a right-to-left
// letter, an embedding, override or isolate mark), so that an override in it
// cannot reverse what follows it; as it is otherwise. Only for display: the
// stored, copied and exported text stays as it was.
QString BidiIsolated(const QString& text);

// A text from elsewhere with its control characters (C0, DEL, C1) written as
// "\xNN", so that none can break a line, move the cursor or reach a
// terminal as an escape sequence; line feeds and carriage returns are left
// for a later escape when `keepLineBreaks` (see PrintedName). Only for
// display, as BidiIsolated.
QString EscapedControls(const QString& text, bool keepLineBreaks = false);
