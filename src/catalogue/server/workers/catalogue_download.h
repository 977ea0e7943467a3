#pragma once

#include "catalogue/catalogue_list.h"
#include "catalogue/info.h"
#include "catalogue/server/connection/failure_details.h"
#include "platform/worker_report.h"

#include <QString>
#include <atomic>

// The catalogue download's reports.
inline constexpr int WM_CATALOGUE_DOWNLOAD = 1224;

// The lists the download fills; they belong to the download while it runs.
// The items go straight to the cache file: only their count is kept.
struct DownloadLists {
    ProductTypes* productTypes = nullptr;
    ProductNames* productNames = nullptr;
    quint32* itemCount = nullptr;
    LocalNames* localNames = nullptr;
};

// What became of a published cache file, told before the report that follows.
struct PublishedFileOutcome {
    enum class Kind { None, Taken, NotUsed };
    Kind kind = Kind::None;
    QString detail; // Taken: the address (no user, password or query); NotUsed: why
};

struct CatalogueDownloadParams {
    const Info* info = nullptr; // connection, server versions and links for the cache
    DownloadLists lists;
    // Whether a cache file the server publishes may stand in for its rows.
    bool publishedFile = true;
    PublishedFileOutcome* published = nullptr; // optional
    WorkerReportSink* sink = nullptr;
    std::atomic<bool>* active = nullptr; // DownloadActive, cleared before the last report
    QString* failureReason = nullptr;    // optional
    FailureNotes* notes = nullptr;       // optional: the failure's details, for the window
};

// Reads the whole catalogue, writes LocalCache.db as it goes, empties the
// lists and reports WM_CATALOGUE_DOWNLOAD: 0, 50 with steps 1..5, then 100;
// or 1000 on any failure (its detail the number of its notes), leaving the
// previous cache file untouched.
//
// Where the database names a published cache file of the very catalogue the
// update check saw, that file is downloaded instead and replaces
// LocalCache.db once its size and SHA-256 are the row's (steps 3 and 5 are
// reported, the lists stay empty). When it is missing, different or slow the
// rows are read as ever, and `published` says why before step 1.
void CatalogueDownloadThread(const CatalogueDownloadParams& params);
