/*
 * Writes the catalogue to a cache file named by its SHA-256 and, given an address, records that
 * file on the server for the clients. RunPublishCache checks the address first, downloads to a
 * temporary name in the output folder, then hashes and renames the result. Record comes last, so
 * the server is told of a file only once it stands under its final name. Without --url the run
 * ends after writing, which leaves time to copy the file to the web server before a second run
 * records it.
 */
#include "catalogue_fetch.h"
#include "cli_server.h"
#include "commands.h"

#include "catalogue/published_file_fetch.h"
#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/sql/published_statements.h"
#include "catalogue/server/connection/server_values.h"
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

const QString kCommand = QStringLiteral("publish-cache");

// The file's SHA-256 in lower-case hexadecimal; empty when it cannot be read.
QByteArray Sha256Of(const QString& path) {
    // The hash reads the open file piece by piece, so a large cache is not held in memory. A
    // failed open and a failed read both give the empty result.
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// Names the written file by its content; the same catalogue gives the same
// file, so one already there is the same file.
QString NameByContent(const QString& written, const QByteArray& sha256, QString* error) {
    // The same folder as the written file, so the rename need not copy between file systems.
    const QString named =
        QFileInfo(written).dir().filePath(QString::fromLatin1(sha256) + QStringLiteral(".db"));
    // QFile::rename does not replace an existing file, so without this a second run on an
    // unchanged catalogue would fail.
    if (QFile::exists(named)) {
        QFile::remove(written);
        return named;
    }
    QFile file(written);
    if (!file.rename(named)) {
        *error = file.errorString();
        // The written file is still there under its temporary name; the caller removes it.
        return {};
    }
    return named;
}

// Replaces the published file's row: older clients never read the table.
void Record(const CliConnection& connection, const Info& info, qint64 size,
            const QByteArray& sha256, const QString& address) {
    // Refused whole rather than cut to the column's width.
    sql::CheckTextWidth(address, sql::kLongTextChars, QStringLiteral("The published address"));
    // Both width checks stand before the connection, so a value that is too wide ends the run with
    // nothing sent.
    sql::CheckTextWidth(info.ServerDatabaseVersion.Text(), sql::kShortTextChars,
                        QStringLiteral("The catalogue version"));
    ServerConnection server(connection.text);
    const SqlDialect d = server.Dialect();
    // The delete and the insert belong together: if the insert fails, the earlier row is kept.
    ServerTransaction transaction(server);
    // A catalogue without this table gets it the first time a file is recorded.
    if (!HasTable(server, QLatin1String(sql::kPublishedTable)))
        server.Run(sql::CreatePublishedTable(d));
    server.Run(sql::DeletePublishedFiles(d));
    server.Run(sql::InsertPublishedFile(d),
               {info.ServerDatabaseVersion.Text(),
                sql::DateTimeValue(DateTimeFromOleDate(info.ServerDatabaseUpdate)), size,
                QString::fromLatin1(sha256), address});
    transaction.Commit();
}

int RunPublishCache(const CliInvocation& args) {
    const QString out = args.Value(QStringLiteral("out"));
    // Strict mode refuses a malformed address, where the default mode would try to mend it.
    const QUrl base(args.Value(QStringLiteral("url")), QUrl::StrictMode);
    if (args.Has(QStringLiteral("url")) && !IsWebAddress(base))
        return args.UsageError(QStringLiteral("--url must be an http:// or https:// address"));
    // "/" and the file's name, its SHA-256 in hex and ".db", follow the address.
    const int room = sql::kLongTextChars - 1 - 64 - 3;
    // The room leaves out 1 + 64 + 3 = 68 characters for what is appended later. Without --url the
    // address is empty and passes.
    if (base.toString().size() > room)
        return args.UsageError(
            QStringLiteral("--url is %1 characters long; with the file's name after it the "
                           "server keeps at most %2")
                .arg(base.toString().size())
                .arg(room));
    // A folder that already exists counts as success.
    if (!QDir().mkpath(out))
        return CliFail(kCommand, QStringLiteral("cannot make the folder %1").arg(out));
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;

    Info info;
    info.SetUp(ProgramFolder(), connection.text);
    // The process id keeps two runs into the same folder apart, and the temporary name keeps an
    // unfinished download from looking like a published file.
    info.LocalCachePath = QDir(out).absoluteFilePath(
        QStringLiteral(".publishing-%1.db").arg(QCoreApplication::applicationPid()));
    // The rows themselves: a published file must never be copied from another.
    if (const int failed = CheckAndDownload(kCommand, info, false))
        return failed;
    const QByteArray sha256 = Sha256Of(info.LocalCachePath);
    // Taken before the rename, while the file is still found under this path.
    const qint64 size = QFileInfo(info.LocalCachePath).size();
    QString error;
    // An empty hash skips the naming, which would otherwise give a file called just ".db". The
    // error then stays empty too, and the message below uses that to say the file cannot be read.
    const QString named =
        sha256.isEmpty() ? QString() : NameByContent(info.LocalCachePath, sha256, &error);
    if (named.isEmpty()) {
        // Leaves no temporary file behind in the folder that is served.
        QFile::remove(info.LocalCachePath);
        return CliFail(kCommand,
                       QStringLiteral("cannot name the file by its content: %1")
                           .arg(error.isEmpty() ? QStringLiteral("it cannot be read") : error));
    }
    PrintOut(QStringLiteral("wrote %1: %2 bytes, SHA-256 %3, catalogue %4 of %5")
                 .arg(named, QString::number(size), QString::fromLatin1(sha256),
                      info.ServerDatabaseVersion.Text(), OleDateText(info.ServerDatabaseUpdate)));
    if (!args.Has(QStringLiteral("url"))) {
        PrintOut(QStringLiteral("not recorded: copy it to the web server, then run again with "
                                "--url to tell the clients"));
        return 0;
    }
    QString address = base.toString();
    // With or without a closing slash the result is the same: "cache" and "cache/" both become
    // "cache/", followed by the file's name.
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    address += QFileInfo(named).fileName();
    try {
        // If this throws, the named file stays in the folder, and a later run on the same
        // catalogue finds it there and only has to record it.
        Record(connection, info, size, sha256, address);
    } catch (const std::exception& e) {
        return CliFail(kCommand, QString::fromUtf8(e.what()));
    }
    // User information and the query are left out of the printed address, so they do not end up in
    // a terminal or a log.
    PrintOut(QStringLiteral("recorded %1")
                 .arg(QUrl(address).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    return 0;
}

} // namespace

// Only --out is required; --url decides whether anything is recorded.
CliCommand PublishCacheCommand() {
    return {kCommand,
            QStringLiteral("write the catalogue as a cache file named by its SHA-256, for a web "
                           "server, and record it for the clients"),
            {{QStringLiteral("out"), QStringLiteral("DIR"),
              QStringLiteral("the folder the file is written to"), true},
             {QStringLiteral("url"), QStringLiteral("URL"),
              QStringLiteral("the http or https address the folder is served under; without it "
                             "nothing is recorded")},
             ConnectionOption(),
             ConnectionFileOption()},
            {},
            0,
            0,
            RunPublishCache};
}
