#include "catalogue/server/workers/catalogue_download.h"

#include "catalogue/cache_check.h"
#include "catalogue/cache_writer.h"
#include "catalogue/published_file_fetch.h"
#include "catalogue/server/connection/selected_rows.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/workers/language_names.h"
#include "catalogue/server/workers/published_file.h"
#include "platform/worker_guard.h"

#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

namespace {

void ClearAll(const DownloadLists& l) {
    l.productTypes->Clear();
    l.productNames->Clear();
    *l.itemCount = 0;
    l.localNames->Clear();
}

// A cache this client would refuse to load is never written: a section
// over its limit fails the download while it is read.
void CheckRoom(quint32 count, quint32 limit, const char* what) {
    if (count >= limit)
        throw ServerError(QStringLiteral("The server's catalogue holds more than %1 %2, more "
                                         "than this client can show")
                              .arg(limit)
                              .arg(QLatin1String(what))
                              .toStdString());
}

void ReadProductTypes(ServerConnection& server, ProductTypes& list) {
    QSqlQuery q = server.Run(sql::SelectProductTypes(server.Dialect()));
    const RowReader row(q);
    while (server.Next(q)) {
        CheckRoom(list.Count(), cache_format::kMaxProductTypes, "product types");
        auto r = std::make_unique<ProductTypeDetails>();
        r->ID = row.U32("ID");
        r->ProductType = row.Text("ProductType");
        list.Add(std::move(r));
    }
}

void ReadProductNames(ServerConnection& server, ProductNames& list) {
    QSqlQuery q = server.Run(sql::SelectProductNames(server.Dialect()));
    const RowReader row(q);
    while (server.Next(q)) {
        CheckRoom(list.Count(), cache_format::kMaxProductNames, "product names");
        auto r = std::make_unique<ProductNameDetails>();
        r->ID = row.U32("ID");
        r->ProductTypeID = row.U32("ProductTypeID");
        r->ProductName = row.Text("ProductName");
        list.Add(std::move(r));
    }
}

// Each item goes straight on to the cache file: a million of them are never
// held, beside the catalogue the window shows.
void ReadItems(ServerConnection& server, StreamingCacheWriter& cache) {
    // ID and ProductTypeID are the item's own (see sql::SelectItems).
    SelectedRows rows(server, sql::SelectItems(server.Dialect()));
    const RowReader row(rows.Query());
    ItemDetails r;
    while (rows.Next()) {
        CheckRoom(cache.ItemCount(), cache_format::kMaxRecords, "items");
        r.ID = row.U32("ID");
        r.LCID = row.U32("LCID");
        r.ProductTypeID = row.U32("ProductTypeID");
        r.ProductNameID = row.U32("ProductNameID");
        r.DatePosted = row.Date("DatePosted");
        r.LastUpdate = row.Date("LastUpdate");
        r.DetailsName = row.Text("DetailsName");
        r.FileName = row.Text("FileName");
        r.SHA1 = row.Text("SHA1");
        r.ISOCRC = row.Text("ISOCRC");
        r.FileSize = row.Text("FileSize");
        r.ProductType = row.Text("ProductType");
        r.ProductName = row.Text("ProductName");
        r.FileID = row.TextOrEmpty("FileID");
        cache.AddItem(r);
    }
}

void ReadLanguages(ServerConnection& server, LocalNames& list) {
    QSqlQuery q = server.Run(sql::SelectItemLanguages(server.Dialect()));
    // The lowest LCID gets no entry: while there are multilingual items it is
    // 0, which has a fixed group of its own.
    if (!server.Next(q))
        return;
    QVector<LanguageEntry> entries;
    while (server.Next(q)) {
        CheckRoom(quint32(entries.size()), cache_format::kMaxLanguages, "languages");
        const quint32 lcid = RowReader(q).U32("LCID");
        entries.append({lcid, LanguageNameForLcid(lcid)});
    }
    SortLanguagesByName(entries);
    for (const LanguageEntry& e : std::as_const(entries)) {
        auto r = std::make_unique<LocalNameDetails>();
        r->LCID = e.LCID;
        r->LanguageName = e.LanguageName;
        list.Add(std::move(r));
    }
}

CatalogueCacheHeader TakeHeader(const CatalogueDownloadParams& p) {
    // Taken on the window's thread, where an update check stores them.
    CatalogueCacheHeader header;
    p.sink->CallOrRun([&] {
        const Version& v = p.info->ServerDatabaseVersion;
        header.DatabaseVersion.Set(v.Part1(), v.Part2(), v.Part3(), v.Part4());
        header.DatabaseUpdate = p.info->ServerDatabaseUpdate;
        header.ApplicationUpdateLink = p.info->ApplicationUpdateLink;
        header.HelpLink = p.info->HelpLink;
    });
    return header;
}

void Tell(const CatalogueDownloadParams& p, PublishedFileOutcome::Kind kind,
          const QString& detail) {
    if (p.published)
        *p.published = {kind, detail};
}

// The published file of this very catalogue, if the database names one. A
// failure to read its row is told and passed over: the rows are still there.
std::optional<PublishedFileRow> LookUpPublishedFile(const CatalogueDownloadParams& p,
                                                    ServerConnection& server,
                                                    const CatalogueCacheHeader& header) {
    try {
        return FindPublishedFile(server, header.DatabaseVersion.Text(), header.DatabaseUpdate);
    } catch (const ServerError& e) {
        Tell(p, PublishedFileOutcome::Kind::NotUsed, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// Takes the published file in place of the rows when it arrives whole.
bool TakePublishedFile(const CatalogueDownloadParams& p, const PublishedFileRow& row) {
    const ConnectionSetting setting = ConnectionSetting::Parse(p.info->ConnectionString);
    PublishedFileFetch fetch;
    fetch.address = row.address;
    fetch.size = row.size;
    fetch.sha256 = row.sha256;
    fetch.caFile = setting.caFile;
    fetch.timeoutSeconds = setting.timeoutSeconds;
    fetch.destination = p.info->LocalCachePath;
    const QString version = p.info->DatabaseVersion.Text();
    fetch.checkContent = [version](QFile& file) {
        try {
            CheckCacheFile(file, version);
            return QString();
        } catch (const std::exception& e) {
            return QStringLiteral("The published file is not a catalogue this client can load: %1")
                .arg(QString::fromUtf8(e.what()));
        }
    };
    const PublishedFileResult result = FetchPublishedFile(fetch);
    if (!result.replaced) {
        Tell(p, PublishedFileOutcome::Kind::NotUsed, result.reason);
        return false;
    }
    Tell(p, PublishedFileOutcome::Kind::Taken,
         QUrl(row.address).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeProgress, 3);
    p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeProgress, 5);
    return true;
}

std::unique_ptr<ServerConnection> ConnectToRead(const CatalogueDownloadParams& p) {
    return std::make_unique<ServerConnection>(p.info->ConnectionString,
                                              ServerConnection::Access::ReadsOnly);
}

void Download(const CatalogueDownloadParams& p) {
    const DownloadLists& l = p.lists;
    const CatalogueCacheHeader header = TakeHeader(p);
    std::unique_ptr<ServerConnection> connection = ConnectToRead(p);
    const std::optional<PublishedFileRow> published =
        p.publishedFile ? LookUpPublishedFile(p, *connection, header) : std::nullopt;
    if (published) {
        // A slow web server holds no session on the database meanwhile.
        connection.reset();
        if (TakePublishedFile(p, *published))
            return;
        connection = ConnectToRead(p);
    }
    ServerConnection& server = *connection;
    ReadProductTypes(server, *l.productTypes);
    p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeProgress, 1);
    ReadProductNames(server, *l.productNames);
    p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeProgress, 2);
    // The items are compressed on the other cores while they are read; the
    // new file replaces the old one only once it is whole.
    StreamingCacheWriter cache(p.info->LocalCachePath, header, *l.productTypes, *l.productNames);
    ReadItems(server, cache);
    *l.itemCount = cache.ItemCount();
    p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeProgress, 3);
    ReadLanguages(server, *l.localNames);
    p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeProgress, 4);
    cache.Save(*l.localNames);
    ClearAll(l);
    p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeProgress, 5);
}

} // namespace

void CatalogueDownloadThread(const CatalogueDownloadParams& p) {
    p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeStarted);
    ClearAll(p.lists);
    QString reason;
    const bool ok = RunGuarded([&] { Download(p); }, &reason);
    const qintptr note =
        ok ? 0 : NoteFailure(reason, p.info->ConnectionString, p.failureReason, p.notes);
    p.active->store(false);
    if (ok)
        p.sink->Send(WM_CATALOGUE_DOWNLOAD, CodeFinished);
    else
        p.sink->Post(WM_CATALOGUE_DOWNLOAD, CodeFailed, note);
}
