#include "catalogue_rows.h"
#include "cli_server.h"
#include "commands.h"

#include "hashing/file_hasher.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

namespace {

struct HashedFile {
    QString path;
    FileHashResult hash;
};

int RunPublish(const CliInvocation& args) {
    const QString command = args.Command().name;
    const QString typeName = args.Value(QStringLiteral("type"));
    const QString productName = args.Value(QStringLiteral("name"));
    if (typeName.trimmed().isEmpty() || productName.trimmed().isEmpty())
        return args.UsageError(QStringLiteral("--type and --name must not be empty"));
    quint32 lcid = 0;
    if (args.Has(QStringLiteral("lcid"))) {
        bool ok = false;
        lcid = args.Value(QStringLiteral("lcid")).toUInt(&ok);
        if (!ok)
            return args.UsageError(QStringLiteral("--lcid must be a number from 0 to %1")
                                       .arg(std::numeric_limits<quint32>::max()));
    }
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;

    // Hash first: a file that cannot be read is left out, the others go on.
    int status = 0;
    std::vector<HashedFile> files;
    const QStringList paths = args.Positional();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths.at(i);
        FileHashParams params;
        params.path = args.PositionalBytes().at(i).toStdString();
        FileHashResult hash = HashFile(params);
        if (hash.status != FileHashResult::Status::Done) {
            CliFail(command, QStringLiteral("%1: %2 (not published)")
                                 .arg(path, QString::fromStdString(hash.error)));
            status = 1;
            continue;
        }
        files.push_back({path, std::move(hash)});
    }
    if (files.empty())
        return 1;

    try {
        // Names too long for the server are refused before anything is sent.
        CheckProductNames(typeName, productName);
        ServerConnection server(connection.text);
        ServerTransaction transaction(server);
        bool typeAdded = false, nameAdded = false;
        const qint64 typeId = ProductTypeId(server, typeName, &typeAdded);
        const qint64 nameId = ProductNameId(server, typeId, productName, &nameAdded);
        const QDateTime now = NowToTheSecond();
        qint64 nextId = MaxId(server, sql::IdTable::Item) + 1;
        ItemInserter inserter(server);
        QStringList lines;
        for (const HashedFile& f : files) {
            const QFileInfo info(f.path);
            NewItem item;
            item.ID = nextId++;
            item.DetailsName = info.completeBaseName();
            item.FileName = info.fileName();
            item.DatePosted = item.LastUpdate = now;
            item.SHA1 = QString::fromStdString(f.hash.sha1);
            item.ISOCRC = QString::fromStdString(f.hash.isoCrc);
            item.FileID = QString::fromStdString(f.hash.fileId);
            item.FileSize = QString::number(f.hash.size);
            item.LCID = lcid;
            item.ProductTypeID = typeId;
            item.ProductNameID = nameId;
            lines << QStringLiteral("item %1: %2 %3 %4 %5 %6")
                         .arg(QString::number(item.ID), item.SHA1, item.ISOCRC, item.FileID,
                              item.FileSize, item.FileName);
            inserter.Add(std::move(item));
        }
        inserter.Finish();
        TouchDatabaseUpdate(server);
        transaction.Commit();
        if (typeAdded)
            PrintOut(
                QStringLiteral("product type %1: %2 (new)").arg(QString::number(typeId), typeName));
        if (nameAdded)
            PrintOut(QStringLiteral("product name %1: %2 (new)")
                         .arg(QString::number(nameId), productName));
        for (const QString& line : std::as_const(lines))
            PrintOut(line);
    } catch (const std::exception& e) {
        return CliFail(command, QString::fromUtf8(e.what()));
    }
    return status;
}

} // namespace

CliCommand PublishCommand() {
    return {QStringLiteral("publish"),
            QStringLiteral("hash files and add them to the catalogue as items"),
            {{QStringLiteral("type"), QStringLiteral("T"),
              QStringLiteral("the product type, added when missing"), true},
             {QStringLiteral("name"), QStringLiteral("N"),
              QStringLiteral("the product name, added when missing"), true},
             {QStringLiteral("lcid"), QStringLiteral("L"),
              QStringLiteral("the items' language (default 0: every language)")},
             ConnectionOption(),
             ConnectionFileOption()},
            QStringLiteral("FILE..."),
            1,
            -1,
            RunPublish};
}
