/*
 * Hashes the files named and adds them to the catalogue as items under one product type and name.
 * RunPublish checks the options, resolves the connection and hashes the files before PublishItems
 * opens the server, so no transaction stays open while files are read. A file that cannot be read
 * only changes the exit status, while a server error leaves PublishItems by an exception before
 * the commit. The lines about new items are gathered on the way and printed once the commit is
 * done.
 */
#include "catalogue_rows.h"
#include "cli_server.h"
#include "commands.h"

#include "hashing/file_hasher.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

namespace {

// The path is kept as text for the item's names; the file is not opened again through it.
struct HashedFile {
    QString path;
    FileHashResult hash;
};

// Hashes the files named: one that cannot be read is reported and left out,
// the others go on. Sets `status` to 1 when any was left out.
std::vector<HashedFile> HashFiles(const CliInvocation& args, int* status) {
    std::vector<HashedFile> files;
    const QStringList paths = args.Positional();
    // Positional and PositionalBytes run in step, so one index serves both: the text is for
    // messages and names, the bytes open the file, whose name need not convert to text and back
    // unchanged.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths.at(i);
        FileHashParams params;
        params.path = args.PositionalBytes().at(i).toStdString();
        FileHashResult hash = HashFile(params);
        if (hash.status != FileHashResult::Status::Done) {
            CliFail(args.Command().name, QStringLiteral("%1: %2 (not published)")
                                             .arg(path, QString::fromStdString(hash.error)));
            *status = 1;
            continue;
        }
        files.push_back({path, std::move(hash)});
    }
    return files;
}

// What the items are filed under.
struct Product {
    // The names and the language come from the options. The two ids stay 0 until PublishItems has
    // looked them up or added them.
    QString typeName;
    QString name;
    quint32 lcid = 0;
    qint64 typeId = 0;
    qint64 nameId = 0;
};

// Both names come from the path alone: "dir/disc.v1.iso" gives the details name "disc.v1", cut at
// the last dot, and the file name "disc.v1.iso".
NewItem ItemOf(const HashedFile& f, qint64 id, const Product& product, const QDateTime& now) {
    const QFileInfo info(f.path);
    NewItem item;
    item.ID = id;
    item.DetailsName = info.completeBaseName();
    item.FileName = info.fileName();
    // The caller passes one time for the whole run, so its items share the same dates.
    item.DatePosted = item.LastUpdate = now;
    item.SHA1 = QString::fromStdString(f.hash.sha1);
    item.ISOCRC = QString::fromStdString(f.hash.isoCrc);
    item.FileID = QString::fromStdString(f.hash.fileId);
    item.FileSize = QString::number(f.hash.size);
    item.LCID = product.lcid;
    item.ProductTypeID = product.typeId;
    item.ProductNameID = product.nameId;
    return item;
}

// Adds the items, and their product type and name where new, in one
// transaction, then says what was added. Throws ServerError.
void PublishItems(const QString& settingText, const std::vector<HashedFile>& files,
                  Product product) {
    // Names too long for the server are refused before anything is sent.
    CheckProductNames(product.typeName, product.name);
    ServerConnection server(settingText);
    // Covers the product type and name as well as the items, so a failure on a later file does not
    // leave a new, empty product behind.
    ServerTransaction transaction(server);
    bool typeAdded = false, nameAdded = false;
    // The type comes first, because the name is looked up under the type's id.
    product.typeId = ProductTypeId(server, product.typeName, &typeAdded);
    product.nameId = ProductNameId(server, product.typeId, product.name, &nameAdded);
    const QDateTime now = NowToTheSecond();
    // Ids go on from the highest in use: with 41 as the highest, three files get 42, 43 and 44.
    qint64 nextId = MaxId(server, sql::IdTable::Item) + 1;
    ItemInserter inserter(server);
    QStringList lines;
    for (const HashedFile& f : files) {
        NewItem item = ItemOf(f, nextId++, product, now);
        // Built before the item is moved into the inserter. The values are filled in by one call,
        // so a "%1" inside a file name is printed as it is.
        lines << QStringLiteral("item %1: %2 %3 %4 %5 %6")
                     .arg(QString::number(item.ID), item.SHA1, item.ISOCRC, item.FileID,
                          item.FileSize, item.FileName);
        inserter.Add(std::move(item));
    }
    inserter.Finish();
    // Inside the transaction, so it takes effect only together with the items.
    TouchDatabaseUpdate(server);
    transaction.Commit();
    // Printed only after the commit, so no line tells of something that was rolled back.
    if (typeAdded)
        PrintOut(QStringLiteral("product type %1: %2 (new)")
                     .arg(QString::number(product.typeId), product.typeName));
    if (nameAdded)
        PrintOut(QStringLiteral("product name %1: %2 (new)")
                     .arg(QString::number(product.nameId), product.name));
    for (const QString& line : std::as_const(lines))
        PrintOut(line);
}

int RunPublish(const CliInvocation& args) {
    Product product;
    product.typeName = args.Value(QStringLiteral("type"));
    product.name = args.Value(QStringLiteral("name"));
    // Trimming serves this test only, so a name of nothing but spaces is refused; other names go
    // on as typed.
    if (product.typeName.trimmed().isEmpty() || product.name.trimmed().isEmpty())
        return args.UsageError(QStringLiteral("--type and --name must not be empty"));
    if (args.Has(QStringLiteral("lcid"))) {
        bool ok = false;
        // The conversion fails for "abc", "-1" and 4294967296, one above the largest value
        // allowed.
        product.lcid = args.Value(QStringLiteral("lcid")).toUInt(&ok);
        if (!ok)
            return args.UsageError(QStringLiteral("--lcid must be a number from 0 to %1")
                                       .arg(std::numeric_limits<quint32>::max()));
    }
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;
    // Hash first: a file that cannot be read is left out, the others go on.
    int status = 0;
    const std::vector<HashedFile> files = HashFiles(args, &status);
    // With no file left there is nothing to add, and the server is not opened.
    if (files.empty())
        return 1;
    try {
        PublishItems(connection.text, files, product);
    } catch (const std::exception& e) {
        return CliFail(args.Command().name, QString::fromUtf8(e.what()));
    }
    // Still 1 when some files were left out: of three files with one unreadable, two are published
    // and the status is 1.
    return status;
}

} // namespace

// At least one file is needed, and -1 sets no upper limit.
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
