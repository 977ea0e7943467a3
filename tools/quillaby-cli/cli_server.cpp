/*
 * Finds the connection setting for a command, looks at and marks the catalogue's tables, and runs
 * the update check on a worker thread. ResolveConnection comes first in a command: it fills a
 * CliConnection whose text is then used to open the server or set up an Info. RunUpdateCheck
 * builds on RunWorker, which keeps an event loop going on the calling thread until the final
 * report is in and the worker has ended.
 */
#include "cli_server.h"

#include "platform/regular_file.h"

#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/connection/query_failure.h"
#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/connection/setting_file.h"
#include "catalogue/server/sql/statements.h"
#include "catalogue/server/workers/update_check.h"
#include "platform/program_folder.h"
#include "platform/worker_report.h"

#include <QDir>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>
#include <atomic>
#include <memory>

// Optional, like ConnectionFileOption: with neither given, ResolveConnection falls back on
// LocateConnectionSetting.
CliOption ConnectionOption() {
    return {QStringLiteral("connection"), QStringLiteral("TEXT"),
            QStringLiteral("the connection setting to use instead of the client's own; every "
                           "user can read it in the process list, so a password goes in "
                           "--connection-file or QUILLABY_CONNECTION instead"),
            false};
}

CliOption ConnectionFileOption() {
    return {QStringLiteral("connection-file"), QStringLiteral("FILE"),
            QStringLiteral("read the connection setting from FILE (its first line), kept "
                           "private by the file's rights"),
            false};
}

namespace {

// A setting file is a line, not a catalogue: anything longer is a mistake.
constexpr qint64 kSettingFileBytes = 64 * 1024;

// The first non-empty line of a setting file; throws ServerError naming the
// file (never its content) when it cannot be read or holds none.
QString SettingFromFile(const QString& path) {
    QFile file;
    QString why;
    if (!OpenRegularFileForReading(path, file, &why))
        throw ServerError(QStringLiteral("Cannot read %1: %2").arg(path, why).toStdString());
    // Asking for one byte more than the limit tells a file of exactly 65536 bytes, which is
    // accepted, from a longer one, without reading all of a huge file.
    const QByteArray bytes = file.read(kSettingFileBytes + 1);
    if (bytes.size() > kSettingFileBytes)
        throw ServerError(QStringLiteral("%1 is longer than a connection setting can be")
                              .arg(path)
                              .toStdString());
    for (const QByteArray& line : bytes.split('\n')) {
        // Trimming also drops the '\r' of a file with CRLF line ends and makes a line of blanks
        // count as empty. Lines after the first one with text are ignored.
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    throw ServerError(QStringLiteral("%1 holds no connection setting").arg(path).toStdString());
}

} // namespace

// The base directory follows the source of the setting: the current folder for typed text, the
// file's own folder for --connection-file, and what LocateConnectionSetting reports otherwise.
int ResolveConnection(const CliInvocation& args, CliConnection* out) {
    QString source = QStringLiteral("--connection");
    const bool inFile = args.Has(QStringLiteral("connection-file"));
    if (inFile && args.Has(QStringLiteral("connection")))
        return args.UsageError(QStringLiteral("give --connection or --connection-file, not both"));
    try {
        if (args.Has(QStringLiteral("connection"))) {
            out->text = args.Value(QStringLiteral("connection"));
            out->baseDir = QDir::currentPath();
        } else if (inFile) {
            const QString path = args.Value(QStringLiteral("connection-file"));
            // Set before the file is read, so that a failure to read it already names the file as
            // the source.
            source = path;
            out->text = SettingFromFile(path);
            out->baseDir = QFileInfo(path).absolutePath();
        } else {
            const LocatedSetting located = LocateConnectionSetting(ProgramFolder());
            out->text = located.text;
            out->baseDir = located.baseDir;
            source = located.source;
        }
        // The text is parsed as given, then replaced by its resolved form. The base directory has
        // been used up by then and is cleared, so commands need to pass on `text` alone.
        out->setting = ConnectionSetting::Parse(out->text, out->baseDir);
        out->text = ResolvedSetting(out->text, out->baseDir);
        out->baseDir.clear();
    } catch (const ServerError& e) {
        CliFail(args.Command().name,
                QStringLiteral("%1 (setting from %2)").arg(QString::fromUtf8(e.what()), source));
        return 1;
    }
    return 0;
}

namespace {

// Compares the part after the last dot, ignoring case: "public.item" matches "Item", and a name
// without a dot is compared whole.
bool NamesTable(const QStringList& tables, const QString& name) {
    for (const QString& table : tables) {
        // Tables outside the search path come schema-qualified.
        if (table.section(QLatin1Char('.'), -1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QStringList ExistingCatalogueTables(ServerConnection& server) {
    QStringList existing;
    const QStringList tables = server.Database().tables(QSql::Tables);
    // The result has the names as spelled and ordered here, at most once each, so its size tells
    // an empty database (0) from a partial (1 to 4) or complete (5) set of tables.
    for (const char* name : {"Info", "ProductType", "ProductName", "Item", "SubmitFile"}) {
        if (NamesTable(tables, QLatin1String(name)))
            existing << QString::fromLatin1(name);
    }
    return existing;
}

bool HasTable(ServerConnection& server, const QString& name) {
    return NamesTable(server.Database().tables(QSql::Tables), name);
}

QDateTime NowToTheSecond() {
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Drops the milliseconds: 12:00:05.730 becomes 12:00:05.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// With the clock at 12:00:05, a stored 12:00:01 gives 12:00:05, a stored 12:00:05 gives 12:00:06
// and a stored 12:00:09 gives 12:00:10. A value that is absent, null or not readable as a date
// gives the current time.
void TouchDatabaseUpdate(ServerConnection& server) {
    const SqlDialect d = server.Dialect();
    QDateTime next = NowToTheSecond();
    const std::optional<QVariant> stored = server.FirstValue(sql::SelectDatabaseUpdate(d));
    if (stored && !stored->isNull()) {
        // Read as written: wall-clock UTC.
        const std::optional<double> last = OleDateOf(*stored);
        if (last && DateTimeFromOleDate(*last) >= next)
            next = DateTimeFromOleDate(*last).addSecs(1);
    }
    server.Run(sql::SetDatabaseUpdate(d), {sql::DateTimeValue(next)});
}

// `work` must lead to a report for which `onReport` returns true, since nothing else ends the
// loop. Reports after that one are dropped without reaching `onReport`.
void RunWorker(WorkerReportSink& sink, std::function<void()> work,
               const std::function<bool(const WorkerReport&)>& onReport) {
    QEventLoop loop;
    bool finished = false;
    // Installed before the thread starts, so that the first report finds a handler.
    sink.SetHandler([&](const WorkerReport& report) {
        if (!finished && onReport(report)) {
            finished = true;
            loop.quit();
        }
    });
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    thread->start();
    // quit() has no effect on a loop that is not running yet, so exec() must not be entered once
    // the final report has been handled.
    if (!finished)
        loop.exec();
    // The final report can arrive while `work` is still returning. The thread has to end before
    // the QThread is destroyed and before the caller's locals, which `work` may point to, go away;
    // the handler, which refers to locals here, is detached before returning.
    thread->wait();
    sink.DetachHandler();
}

// Reads `info` for the two version codes alone, so the server's versions must be filled in by the
// time those are reported.
QString CodeMeaning(int code, const Info& info) {
    switch (code) {
    case CodeStarted:
        return QStringLiteral("started");
    case CodeFinished:
        return QStringLiteral("finished: this client reads the server's catalogue");
    case CodeCatalogueFormatChanged:
        return QStringLiteral("the server's catalogue format %1 is not this client's %2: a new "
                              "client is needed")
            .arg(info.ServerDatabaseVersion.Text(), info.DatabaseVersion.Text());
    case CodeNewerClient:
        return QStringLiteral("a newer client is available: %1 (this one is %2)")
            .arg(info.ServerApplicationVersion.Text(), info.ApplicationVersion.Text());
    case CodeFailed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("unknown code");
}

int RunUpdateCheck(Info& info, QString* reason, const std::function<void(int)>& onCode) {
    WorkerReportSink sink;
    std::atomic<bool> active{true};
    UpdateCheckParams params;
    params.info = &info;
    params.sink = &sink;
    params.active = &active;
    params.failureReason = reason;
    int final = CodeFailed;
    // `params` is copied into the worker but holds pointers to locals of this function; that works
    // because RunWorker returns after the thread has ended.
    RunWorker(
        sink, [params] { UpdateCheckThread(params); },
        [&](const WorkerReport& report) {
            if (report.message != WM_UPDATE_CHECK)
                return false;
            onCode(report.code);
            // These two codes are passed to `onCode` but do not end the run; the next other code
            // becomes the result.
            if (report.code == CodeStarted || report.code == CodeNewerClient)
                return false;
            final = report.code;
            return true;
        });
    return final;
}

// Zero, which as an OLE date would be midnight on 30 December 1899, is shown as no date.
QString OleDateText(double oleDate) {
    return oleDate == 0 ? QStringLiteral("(none)") : DateTimeText(DateTimeFromOleDate(oleDate));
}
