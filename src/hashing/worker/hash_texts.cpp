/*
 * Turns hashing results and progress figures into display strings, keeping no state between calls.
 * Captions come from the MUI, while numbers, sizes and dates go through the formatting helpers
 * with the caller's separators. The two progress lines also estimate the time left from the bytes
 * done and the time spent, then hand the seconds to RemainingText, which picks the unit.
 */
#include "hashing/worker/hash_texts.h"

#include "language/item_detail_lines.h"
#include "catalogue/records.h"
#include "language/error_texts.h"
#include "language/mui.h"
#include "language/notices.h"
#include "language/text_numbers.h"
#include "platform/size_text.h"

#include <cmath>

QString HashBeginStateText(const MUI& mui) {
    return mui[text::HashState] + QStringLiteral("(0.00%)");
}

QString HashStateText(const MUI& mui, double percent, const DisplaySeparators& sep) {
    return mui[text::HashState] + QLatin1Char('(') + FormatFixed2(percent, sep) +
           QStringLiteral("%)");
}

QString ElapsedText(const MUI& mui, double seconds, const DisplaySeparators& sep) {
    return FormatFixed2(seconds, sep) + mui[text::Seconds];
}

QString SpeedText(double megabytesPerSecond, const DisplaySeparators& sep) {
    return FormatFixed2(megabytesPerSecond, sep) + QStringLiteral("MB/s");
}

QString QueueTimeText(const QDateTime& time, const DisplaySeparators& sep) {
    if (!time.isValid())
        return QString();
    return FormatDateTime(time.date(), time.time(), sep);
}

QString FailedStateText(const MUI& mui, const HashProgress& failed) {
    // Failure selects which other field counts: ErrorCode is read for System alone, and Error is
    // shown only when no case returned a text of its own.
    switch (failed.Failure) {
    case FileHashResult::Failure::System:
        return ReasonLine(failed.ErrorCode, mui.Language);
    case FileHashResult::Failure::Changed:
        return NoticeText(Notice::FileChanged, mui.Language);
    case FileHashResult::Failure::NotRegular:
        return NoticeText(Notice::NotRegularFile, mui.Language);
    case FileHashResult::Failure::TooLarge:
        return NoticeText(Notice::FileTooLarge, mui.Language);
    case FileHashResult::Failure::Other:
        break;
    }
    return failed.Error;
}

QString RemainingText(const MUI& mui, double seconds, const DisplaySeparators& sep) {
    // The upper bounds are exclusive, so exactly 60 seconds already shows as one minute; 5400
    // seconds fall below 86400 and give 5400 / 3600 = 1.5 hours.
    if (seconds < 60)
        return FormatFixed2(seconds, sep) + mui[text::Seconds];
    if (seconds < 3600)
        return FormatFixed2(seconds / 60, sep) + mui[text::Minutes];
    if (seconds < 86400)
        return FormatFixed2(seconds / 3600, sep) + mui[text::Hours];
    return FormatFixed2(seconds / 86400, sep) + mui[text::Days];
}

QString HashStatusLine(const MUI& mui, const StatusLineInput& in, const DisplaySeparators& sep) {
    // With no bytes done the fraction would be 0 and the estimate below would divide by it.
    if (!in.hashingActive || !in.hasRows || in.bytesTotal == 0 || in.bytesDone == 0)
        return QString();
    // Each count is converted before the addition, so the sum cannot overflow a 64-bit integer.
    const double total = static_cast<double>(in.waitingBytes) + static_cast<double>(in.bytesTotal);
    const double fraction = static_cast<double>(in.bytesDone) / total;
    // Time spent divided by the fraction is the estimated time for everything; the open share of
    // that is what remains. With 100 MB done of 200 MB, 200 MB waiting and 10 s spent, the
    // fraction is 0.25 and 10 / 0.25 * 0.75 gives 30 s.
    const double remaining =
        static_cast<double>(in.elapsedMs) / 1000.0 / fraction * (1.0 - fraction);
    return mui[text::HashStatus] + QStringLiteral(" - ") + FormatFixed2(fraction * 100, sep) +
           QStringLiteral("% | ") + mui[text::Remainder] + QStringLiteral(" - ") +
           RemainingText(mui, remaining, sep);
}

QString RunProgressLine(const MUI& mui, const RunProgress& run, const DisplaySeparators& sep) {
    if (run.filesTotal <= 0)
        return QString();
    QString line = NoticeText(Notice::RunProgress, mui.Language)
                       .arg(FormatGroupedInteger(run.filesDone, sep),
                            FormatGroupedInteger(run.filesTotal, sep),
                            FormatSize(run.bytesDone, sep), FormatSize(run.bytesTotal, sep));
    // Without bytes done or time spent there is no pace to divide by, and a total not above the
    // bytes done would give zero or negative time; the counts are then shown without an estimate.
    if (run.bytesDone > 0 && run.elapsedMs > 0 && run.bytesTotal > run.bytesDone) {
        const double perMs = static_cast<double>(run.bytesDone) / run.elapsedMs;
        // Bytes over bytes per millisecond give milliseconds, hence the division by 1000:
        // 50,000,000 bytes in 10,000 ms are 5000 per ms, so 150,000,000 left take 30 s.
        const double left = static_cast<double>(run.bytesTotal - run.bytesDone) / perMs / 1000.0;
        line += QStringLiteral(" | ") + mui[text::Remainder] + QStringLiteral(" - ") +
                RemainingText(mui, left, sep);
    }
    return line;
}

QString DatePostedText(double oleDate, const DisplaySeparators& sep) {
    QDate date;
    qint64 msecs = 0;
    if (!SplitOleDate(oleDate, &date, &msecs))
        return QString();
    // Integer division drops the milliseconds, 43,200,999 becoming 43,200,000. A time within the
    // first second of the day therefore also equals midnight below and is passed on as a null
    // QTime.
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs / 1000 * 1000));
    return FormatDateTime(date, time == QTime(0, 0) ? QTime() : time, sep);
}

QStringList MatchDetailLines(const MUI& mui, const ItemDetails& item,
                             const DisplaySeparators& sep) {
    const auto value = [&](ItemField field) -> QString {
        switch (field) {
        case ItemField::ProductType:
            return item.ProductType;
        case ItemField::ProductName:
            return item.ProductName;
        case ItemField::DetailsName:
            return item.DetailsName;
        case ItemField::FileName:
            return item.FileName;
        case ItemField::FileSize:
            return StoredSizeText(item.FileSize, sep);
        case ItemField::SHA1:
            return item.SHA1;
        case ItemField::ISOCRC:
            return item.ISOCRC;
        case ItemField::DatePosted:
            return DatePostedText(item.DatePosted, sep);
        }
        // Reached only by a value outside the enum, as each named field returns above.
        return QString();
    };
    QStringList lines;
    // The table alone sets order and captions; a field with an empty value still gets its line.
    for (const ItemDetailLine& line : kItemDetailLines)
        lines << mui[line.label] + QStringLiteral(": ") + value(line.field);
    return lines;
}
