/*
 * Turns a recorded list failure into a sentence in the given language, choosing the notice by kind
 * and filling in path and reason.
 */
#include "submission/list_failure_text.h"

#include "language/error_texts.h"
#include "language/notices.h"

#include <QDir>

QString ListFailureText(const ListFailure& failure, qint32 lcid) {
    // Code 0 means there is no system error number: a set-aside target that is "not a regular
    // file" arrives that way, and its words are used unchanged.
    const QString reason = failure.code != 0 ? ReasonLine(failure.code, lcid) : failure.systemWords;
    const QString path = QDir::toNativeSeparators(failure.path);
    switch (failure.kind) {
    case ListFailure::Kind::None:
        break;
    case ListFailure::Kind::Read:
        return NoticeText(Notice::ListNotRead, lcid).arg(path, reason);
    case ListFailure::Kind::Write:
        return NoticeText(Notice::ListNotWritten, lcid).arg(path, reason);
    case ListFailure::Kind::Delete:
        return NoticeText(Notice::ListNotDeleted, lcid).arg(path, reason);
    case ListFailure::Kind::ReadKeptBeside:
        return NoticeText(Notice::ListNotReadKeptBeside, lcid)
            .arg(path, reason, QDir::toNativeSeparators(failure.beside));
    case ListFailure::Kind::ReadNothingKept:
        return NoticeText(Notice::ListNotReadNothingKept, lcid).arg(path, reason);
    case ListFailure::Kind::Busy:
        // The reason is left out here; this notice takes only the path.
        return NoticeText(Notice::ListBusy, lcid).arg(path);
    }
    return QString();
}
