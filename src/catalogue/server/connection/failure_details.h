#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

// What the user is told of a server worker's failure beneath "Failed to
// connect to the server.": where the setting leads (the kind of server, its
// host and database; see ConnectionSetting::Summary) and the reason in the
// driver's or the server's own words. Never a secret of the setting nor the
// setting itself: the reason is redacted once more here, as not every
// failure comes from the connection. A setting that does not parse leaves
// the reason alone, which then tells what is wrong with it.
QString FailureDetails(const QString& settingText, const QString& reason);

// Carries a failed run's details to the window beside its failure report,
// which holds only numbers: the worker keeps them here and reports their
// number as the report's detail; the window takes them by that number.
// Thread-safe.
class FailureNotes {
public:
    // A number above 0 to report.
    qintptr Keep(const QString& details);
    // The details kept under `number`, given once; empty for 0 or an unknown
    // number.
    QString Take(qintptr number);

private:
    QMutex mutex_;
    QHash<qintptr, QString> notes_;
    qintptr last_ = 0;
};

// A server worker's failure as its run ends: `reason` goes to the caller's
// `failureReason` (tools print it) and its details into `notes` (the window
// shows them), either when wanted. Returns the number to report with the
// failure: 0 without notes.
qintptr NoteFailure(const QString& reason, const QString& settingText, QString* failureReason,
                    FailureNotes* notes);
