/*
 * Builds the text shown for a worker's failure and keeps it under a number until it is collected.
 * NoteFailure gives the caller the bare reason, and builds the details only when there are notes
 * to hold them.
 */
#include "catalogue/server/connection/failure_details.h"

#include "catalogue/server/connection/connection_setting.h"

QString FailureDetails(const QString& settingText, const QString& reason) {
    ConnectionSetting setting;
    try {
        setting = ConnectionSetting::Parse(settingText);
    } catch (const ServerError&) {
        return reason;
    }
    const QString where = setting.Summary();
    // A failed connection names the server itself.
    const QString details = reason.contains(where) ? reason : where + QLatin1Char('\n') + reason;
    // Redacting comes last, so it covers the summary line as well as the reason.
    return setting.Redact(details);
}

qintptr FailureNotes::Keep(const QString& details) {
    QMutexLocker lock(&mutex_);
    // Counting up first makes the first number 1, which leaves 0 to mean no details.
    notes_.insert(++last_, details);
    return last_;
}

QString FailureNotes::Take(qintptr number) {
    QMutexLocker lock(&mutex_);
    return notes_.take(number);
}

qintptr NoteFailure(const QString& reason, const QString& settingText, QString* failureReason,
                    FailureNotes* notes) {
    if (failureReason)
        *failureReason = reason;
    return notes ? notes->Keep(FailureDetails(settingText, reason)) : 0;
}
