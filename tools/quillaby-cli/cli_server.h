#pragma once

// What the commands that talk to the catalogue server share: finding the
// connection setting, messages, transactions and running a worker thread
// while this thread handles its reports. Header-only because the tool's
// build compiles only cmd_*.cpp.

#include "cli_args.h"

#include "catalogue/info.h"
#include "catalogue/server/connection_setting.h"
#include "catalogue/server/schema.h"
#include "catalogue/server/server_connection.h"
#include "catalogue/server/server_values.h"
#include "catalogue/server/statements.h"
#include "catalogue/server/update_check.h"
#include "platform/program_folder.h"
#include "platform/worker_report.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

inline void PrintOut(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Prints "quillaby-cli COMMAND: message" to stderr and returns the failure status.
inline int CliFail(const char* command, const QString& message) {
    std::fprintf(stderr, "quillaby-cli %s: %s\n", command, message.toUtf8().constData());
    return 1;
}

inline int CliUsage(const char* usage) {
    std::fprintf(stderr, "usage: quillaby-cli %s\n", usage);
    return 2;
}

// The setting a command uses. `text` holds the password: pass it on, never
// print it; messages use setting.Describe().
struct CliConnection {
    QString text;
    QString baseDir;
    ConnectionSetting setting;
};

// A relative sqlite path is meant relative to where the setting was written,
// but the workers open the text without that folder: hand them the absolute path.
inline QString AbsoluteSqliteSetting(const ConnectionSetting& s) {
    return QStringLiteral("driver=sqlite;database={%1}")
        .arg(QString(s.database).replace(QLatin1Char('}'), QStringLiteral("}}")));
}

// With TZ unset glibc stats /etc/localtime on every local-time conversion, and
// the SQL drivers convert each date of each row: a large catalogue spent most
// of its reading time there. Naming the same file the same way lets glibc
// keep what it read. Called before any other thread exists.
inline void KeepLocalTimeZoneLoaded() {
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

// --connection TEXT, else the client's own setting. A malformed setting fails
// here with the field at fault named.
inline bool ResolveConnection(const char* command, const CliArgs& args, CliConnection* out) {
    KeepLocalTimeZoneLoaded();
    QString source = QStringLiteral("--connection");
    try {
        if (args.values.contains(QStringLiteral("connection"))) {
            out->text = args.Value(QStringLiteral("connection"));
            out->baseDir = QDir::currentPath();
        } else {
            const LocatedSetting located = LocateConnectionSetting(ProgramFolder());
            out->text = located.text;
            out->baseDir = located.baseDir;
            source = located.source;
        }
        out->setting = ConnectionSetting::Parse(out->text, out->baseDir);
    } catch (const ServerError& e) {
        CliFail(command,
                QStringLiteral("%1 (setting from %2)").arg(QString::fromUtf8(e.what()), source));
        return false;
    }
    if (out->setting.backend == ServerBackend::Sqlite) {
        out->text = AbsoluteSqliteSetting(out->setting);
        out->baseDir.clear();
    }
    return true;
}

// The five tables of the catalogue that exist on the server, compared the way
// the most lenient backend (SQLite) compares names.
inline QStringList ExistingCatalogueTables(ServerConnection& server) {
    QStringList existing;
    const QStringList tables = server.Database().tables(QSql::Tables);
    for (const char* name : {"Info", "ProductType", "ProductName", "Item", "SubmitFile"}) {
        for (const QString& table : tables) {
            // Tables outside the search path come schema-qualified.
            if (table.section(QLatin1Char('.'), -1)
                    .compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                existing << QString::fromLatin1(name);
                break;
            }
        }
    }
    return existing;
}

// One transaction, rolled back unless committed.
class ServerTransaction {
public:
    explicit ServerTransaction(ServerConnection& server) : server_(server) {
        QSqlDatabase db = server_.Database();
        if (!db.transaction())
            server_.Fail(QStringLiteral("Starting a transaction"), db.lastError().text());
    }
    ~ServerTransaction() {
        if (!done_)
            server_.Database().rollback();
    }
    void Commit() {
        QSqlDatabase db = server_.Database();
        if (!db.commit())
            server_.Fail(QStringLiteral("Committing the transaction"), db.lastError().text());
        done_ = true;
    }

private:
    ServerConnection& server_;
    bool done_ = false;
};

// The current time (UTC, like SQLite's CURRENT_TIMESTAMP) to the second, as
// the server keeps it.
inline QDateTime NowToTheSecond() {
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// Marks the catalogue as changed so that clients download it again: the
// date moves to now (UTC), and forward by a second at least, so that it never
// goes back nor stays when a clock was ahead.
inline void TouchDatabaseUpdate(ServerConnection& server) {
    const SqlDialect d = server.Dialect();
    QDateTime next = NowToTheSecond();
    const std::optional<QVariant> stored = server.FirstValue(sql::SelectDatabaseUpdate(d));
    if (stored && !stored->isNull()) {
        // Read as written: wall-clock UTC.
        const std::optional<double> last = OleDateOf(*stored);
        if (last && DateTimeFromOleDate(*last) >= next)
            next = DateTimeFromOleDate(*last).addSecs(1);
    }
    server.Run(sql::SetDatabaseUpdate(d), {sql::DateTimeValue(d, next)});
}

// Runs `work` on a thread of its own while this thread handles the reports
// sent to `sink`; returns when `onReport` has taken the final report (returned
// true) and the thread has ended.
inline void RunWorker(WorkerReportSink& sink, std::function<void()> work,
                      const std::function<bool(const WorkerReport&)>& onReport) {
    QEventLoop loop;
    bool finished = false;
    sink.SetHandler([&](const WorkerReport& report) {
        if (!finished && onReport(report)) {
            finished = true;
            loop.quit();
        }
    });
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    thread->start();
    if (!finished)
        loop.exec();
    thread->wait();
    sink.DetachHandler();
}

inline QString CodeMeaning(int code, const Info& info) {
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

// Runs the update check on `info`, calling `onCode` for every report, and
// returns the final code: 100, 101 or 1000 (with `reason` set).
inline int RunUpdateCheck(Info& info, QString* reason, const std::function<void(int)>& onCode) {
    WorkerReportSink sink;
    std::atomic<bool> active{true};
    UpdateCheckParams params;
    params.info = &info;
    params.sink = &sink;
    params.active = &active;
    params.failureReason = reason;
    int final = CodeFailed;
    RunWorker(
        sink, [params] { UpdateCheckThread(params); },
        [&](const WorkerReport& report) {
            if (report.message != WM_UPDATE_CHECK)
                return false;
            onCode(report.code);
            if (report.code == CodeStarted || report.code == CodeNewerClient)
                return false;
            final = report.code;
            return true;
        });
    return final;
}

inline QString OleDateText(double oleDate) {
    return oleDate == 0 ? QStringLiteral("(none)") : DateTimeText(DateTimeFromOleDate(oleDate));
}
