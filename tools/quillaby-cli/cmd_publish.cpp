#include "catalogue_rows.h"
#include "cli_server.h"
#include "commands.h"

#include "hashing/file_hasher.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

namespace {

constexpr char kUsage[] = "publish --type T --name N [--lcid L] [--connection TEXT] FILE...";

struct HashedFile {
    QString path;
    FileHashResult hash;
};

int RunPublish(const QStringList& argv) {
    CliArgs args;
    if (!ParseCliArgs("publish", argv,
                      {QStringLiteral("type"), QStringLiteral("name"), QStringLiteral("lcid"),
                       QStringLiteral("connection")},
                      {}, &args) ||
        args.positional.isEmpty() || !args.Has(QStringLiteral("type")) ||
        !args.Has(QStringLiteral("name")))
        return CliUsage(kUsage);
    const QString typeName = args.Value(QStringLiteral("type"));
    const QString productName = args.Value(QStringLiteral("name"));
    if (typeName.trimmed().isEmpty() || productName.trimmed().isEmpty()) {
        CliFail("publish", QStringLiteral("--type and --name must not be empty"));
        return CliUsage(kUsage);
    }
    quint32 lcid = 0;
    if (args.Has(QStringLiteral("lcid"))) {
        bool ok = false;
        lcid = args.Value(QStringLiteral("lcid")).toUInt(&ok);
        if (!ok) {
            CliFail("publish", QStringLiteral("--lcid must be a number from 0 to %1")
                                   .arg(std::numeric_limits<quint32>::max()));
            return CliUsage(kUsage);
        }
    }
    CliConnection connection;
    if (!ResolveConnection("publish", args, &connection))
        return 1;

    // Hash first: a file that cannot be read is left out, the others go on.
    int status = 0;
    std::vector<HashedFile> files;
    for (qsizetype i = 0; i < args.positional.size(); ++i) {
        const QString& path = args.positional.at(i);
        FileHashParams params;
        params.path = args.positionalBytes.at(i).toStdString();
        FileHashResult hash = HashFile(params);
        if (hash.status != FileHashResult::Status::Done) {
            CliFail("publish", QStringLiteral("%1: %2 (not published)")
                                   .arg(path, QString::fromStdString(hash.error)));
            status = 1;
            continue;
        }
        files.push_back({path, std::move(hash)});
    }
    if (files.empty())
        return 1;

    try {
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
        return CliFail("publish", QString::fromUtf8(e.what()));
    }
    return status;
}

const CliRegistrar registrar{
    {"publish",
     "publish --type T --name N [--lcid L] [--connection TEXT] FILE...   hash files and add "
     "them as items",
     RunPublish}};

} // namespace
