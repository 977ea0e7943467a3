#pragma once

// What the tests of quillaby-cli's server commands share: the command run as a
// process against fresh databases on every backend this run can reach.

#include "invented_catalogue.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/maintenance/maintainer_statements.h"

#include "submission/submit_list.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

namespace cliservertest {

// The shared runner's result with its output as text.
struct Run {
    int exitCode = -1;
    QString out, err;
};

inline Run Cli(const QStringList& args, bool noRoom = false) {
    CliOptions options;
    options.noRoom = noRoom;
    const CliRun run = RunCli(args, options);
    return {run.exitCode, run.Out(), run.Err()};
}

inline QString Describe(const Run& r) {
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// Runs the command once and fails the test unless it succeeded.
#define CLI_OK(call)                                                                               \
    do {                                                                                           \
        const Run run_ = (call);                                                                   \
        QVERIFY2(run_.exitCode == 0, qPrintable(Describe(run_)));                                  \
    } while (false)

// Downloads the server's catalogue into `cache` and returns the cache as JSON.
inline QJsonObject DownloadedCatalogue(const QString& connection, const QString& cache) {
    const Run download = Cli({"download", "--cache", cache, "--connection", connection});
    if (download.exitCode != 0) {
        qWarning("%s", qPrintable(Describe(download)));
        return {};
    }
    const Run dump = Cli({"cache-dump", cache});
    return QJsonDocument::fromJson(dump.out.toUtf8()).object();
}

inline QList<QJsonObject> ById(const QJsonArray& items) {
    QList<QJsonObject> list;
    for (const QJsonValue& v : items)
        list << v.toObject();
    std::sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a["ID"].toInt() < b["ID"].toInt();
    });
    return list;
}

inline void AddBackendRows() {
    QTest::addColumn<QString>("backend");
    for (const char* backend : {"sqlite", "postgresql", "odbc"})
        QTest::newRow(backend) << QString::fromLatin1(backend);
}

// Skips the row when the run has no server of that kind: the test script
// starts PostgreSQL and exports QUILLABY_TEST_PG / QUILLABY_TEST_ODBC.
#define SKIP_UNLESS_AVAILABLE(backend)                                                             \
    if (!TestServer::Backends().contains(backend))                                                 \
    QSKIP(qPrintable(QStringLiteral("no %1 server in this run").arg(backend)))

inline void WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace cliservertest

using namespace cliservertest;

class CliServerTest : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir dir_;
};
