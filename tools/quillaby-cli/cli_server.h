#pragma once

// What the commands that talk to the catalogue server share: finding the
// connection setting, transactions and running a worker thread while this
// thread handles its reports.

#include "cli_command.h"

#include "catalogue/info.h"
#include "catalogue/server/connection/connection_setting.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_transaction.h"

#include <QDateTime>
#include <functional>

struct WorkerReport;
class WorkerReportSink;

// The --connection and --connection-file options every server command takes.
CliOption ConnectionOption();
CliOption ConnectionFileOption();

// The setting a command uses. `text` holds the password: pass it on, never
// print it; messages use setting.Describe().
struct CliConnection {
    QString text;
    QString baseDir;
    ConnectionSetting setting;
};

// --connection TEXT or --connection-file FILE, else the client's own setting.
// A malformed setting fails here with the field at fault named. Returns 0,
// or the exit status of the failure it has told (1, or 2 for a usage error).
int ResolveConnection(const CliInvocation& args, CliConnection* out);

// The five tables of the catalogue that exist on the server, compared the way
// the most lenient backend (SQLite) compares names.
inline constexpr int kCatalogueTables = 5;
QStringList ExistingCatalogueTables(ServerConnection& server);
bool HasTable(ServerConnection& server, const QString& name);

// The current time (UTC, like SQLite's CURRENT_TIMESTAMP) to the second, as
// the server keeps it.
QDateTime NowToTheSecond();

// Marks the catalogue as changed so that clients download it again: the
// date moves to now (UTC), and forward by a second at least, so that it never
// goes back nor stays when a clock was ahead.
void TouchDatabaseUpdate(ServerConnection& server);

// Runs `work` on a thread of its own while this thread handles the reports
// sent to `sink`; returns when `onReport` has taken the final report (returned
// true) and the thread has ended.
void RunWorker(WorkerReportSink& sink, std::function<void()> work,
               const std::function<bool(const WorkerReport&)>& onReport);

QString CodeMeaning(int code, const Info& info);

// Runs the update check on `info`, calling `onCode` for every report, and
// returns the final code: 100, 101 or 1000 (with `reason` set).
int RunUpdateCheck(Info& info, QString* reason, const std::function<void(int)>& onCode);

QString OleDateText(double oleDate);
