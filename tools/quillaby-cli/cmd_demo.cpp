/*
 * Fills the catalogue on the server with generated items, making the tables first when none exist.
 * RunDemo checks the numbers typed before it resolves the connection, then does the schema, the
 * items and the new update date in one transaction. AddDemoItems draws items from a seeded
 * generator and links them to type and name IDs that it looks up once and remembers.
 */
#include "catalogue_rows.h"
#include "cli_server.h"
#include "commands.h"
#include "demo_catalogue.h"

#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/maintenance/schema.h"

#include <QElapsedTimer>

namespace {

constexpr qint64 kMaxItems = 10'000'000;

// Refuses text that is not a whole number, as well as values outside 0 to `max`. `*out` is
// overwritten even on failure, so use it only after true.
bool ParseCount(const QString& text, qint64 max, qint64* out) {
    bool ok = false;
    *out = text.toLongLong(&ok);
    return ok && *out >= 0 && *out <= max;
}

// Adds `count` generated items, with the product types and names they use.
void AddDemoItems(ServerConnection& server, qint64 count, quint64 seed) {
    // `d.type` and `d.product` from the generator are indexes into this table and into the two ID
    // tables below, which must keep its shape.
    const auto& types = DemoTypes();
    // IDs of the types and names, looked up (or added) when first used.
    std::vector<qint64> typeIds(types.size(), 0);
    // Names are remembered per type, because a name's ID is looked up together with its type's ID.
    // Zero means not looked up yet.
    std::vector<std::vector<qint64>> nameIds(types.size());
    for (size_t t = 0; t < types.size(); ++t)
        nameIds[t].assign(types[t].products.size(), 0);

    DemoGenerator generator(seed);
    ItemInserter inserter(server);
    // IDs go on from the highest one present: after 120 the first new item gets 121.
    qint64 nextId = MaxId(server, sql::IdTable::Item) + 1;
    for (qint64 n = 0; n < count; ++n) {
        DemoItem d = generator.Next();
        const DemoType& type = types[size_t(d.type)];
        qint64& typeId = typeIds[size_t(d.type)];
        if (typeId == 0)
            typeId = ProductTypeId(server, QString::fromUtf8(type.name));
        qint64& nameId = nameIds[size_t(d.type)][size_t(d.product)];
        if (nameId == 0)
            nameId = ProductNameId(server, typeId,
                                   QString::fromUtf8(type.products[size_t(d.product)].name));
        NewItem item;
        item.ID = nextId++;
        item.DetailsName = std::move(d.DetailsName);
        item.FileName = std::move(d.FileName);
        item.DatePosted = d.DatePosted;
        item.SHA1 = std::move(d.SHA1);
        item.ISOCRC = std::move(d.ISOCRC);
        item.LCID = d.LCID;
        item.FileSize = std::move(d.FileSize);
        item.FileID = std::move(d.FileID);
        item.ProductTypeID = typeId;
        item.ProductNameID = nameId;
        item.LastUpdate = d.LastUpdate;
        inserter.Add(std::move(item));
    }
    // Has to follow the last Add and come before the caller commits.
    inserter.Finish();
}

int RunDemo(const CliInvocation& args) {
    qint64 count = 0;
    if (!ParseCount(args.Value(QStringLiteral("items")), kMaxItems, &count))
        return args.UsageError(
            QStringLiteral("--items must be a number from 0 to %1").arg(kMaxItems));
    // The seed used when --seed is absent, so plain runs draw the same sequence of items.
    quint64 seed = 1;
    if (args.Has(QStringLiteral("seed"))) {
        bool ok = false;
        seed = args.Value(QStringLiteral("seed")).toULongLong(&ok);
        if (!ok)
            return args.UsageError(QStringLiteral("--seed must be a non-negative number"));
    }
    const QString command = args.Command().name;
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;

    QElapsedTimer timer;
    timer.start();
    try {
        ServerConnection server(connection.text, ServerConnection::Mode::CreateDatabase);
        // Decides between three cases: no tables makes the schema, all five are used as they are,
        // and one to four is refused before anything is written.
        const QStringList existing = ExistingCatalogueTables(server);
        // One transaction: a failure leaves the catalogue as it was, and SQLite
        // writes a hundred thousand rows in it in a moment.
        ServerTransaction transaction(server);
        if (existing.isEmpty()) {
            CreateCatalogueSchema(server);
            PrintOut(QStringLiteral("initialised %1").arg(connection.setting.Describe()));
        } else if (existing.size() != 5) {
            return CliFail(command, QStringLiteral("%1 holds only some of the catalogue tables "
                                                   "(%2); run init on an empty database")
                                        .arg(connection.setting.Describe(),
                                             existing.join(QStringLiteral(", "))));
        }
        // Taken before the items are added, by the same reckoning as in AddDemoItems, so that the
        // closing message can name the range: a first ID of 121 and 50 items give 121 to 170.
        const qint64 firstId = MaxId(server, sql::IdTable::Item) + 1;
        AddDemoItems(server, count, seed);
        // Runs for a count of 0 too, so the update date moves even when no item was added. Being
        // inside the transaction, the new date and the new rows become visible together.
        TouchDatabaseUpdate(server);
        transaction.Commit();
        // A count of 0 has its own text, as the range would otherwise end before it starts.
        PrintOut(count == 0 ? QStringLiteral("added no items")
                            : QStringLiteral("added %1 items (IDs %2 to %3) in %4 s")
                                  .arg(count)
                                  .arg(firstId)
                                  .arg(firstId + count - 1)
                                  .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 2));
    } catch (const std::exception& e) {
        return CliFail(command, QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace

CliCommand DemoCommand() {
    return {QStringLiteral("demo"),
            QStringLiteral("fill the server with a generated catalogue (tables made when missing)"),
            {{QStringLiteral("items"), QStringLiteral("N"),
              QStringLiteral("how many items to add, 0 to %1").arg(kMaxItems), true},
             {QStringLiteral("seed"), QStringLiteral("S"),
              QStringLiteral("the generator's seed (default 1): the same seed, the same items")},
             ConnectionOption(),
             ConnectionFileOption()},
            {},
            0,
            0,
            RunDemo};
}
