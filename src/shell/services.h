#pragma once

#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_loader.h"
#include "catalogue/info.h"
#include "catalogue/server/connection/failure_details.h"
#include "catalogue/server/workers/catalogue_download.h"
#include "hashing/worker/hash_info.h"
#include "hashing/worker/hash_thread.h"
#include "language/mui.h"
#include "language/notices.h"
#include "platform/file_dialog_answers.h"
#include "platform/worker_report.h"
#include "submission/submit_list.h"

#include <atomic>
#include <functional>

// The start-up's reports: 0 (load the cache now), then 100.
inline constexpr int WM_STARTUP = 1524;

// The four catalogue lists.
struct CatalogueLists {
    ProductTypes productTypes;
    ProductNames productNames;
    Items items;
    LocalNames localNames;
    BrowsedCatalogue Browsed() { return {productTypes, productNames, items, localNames}; }
};

// Set by the starters on the window's thread, cleared by each worker before
// its last report; `closing` once the window has agreed to close.
struct BusyFlags {
    std::atomic<bool> updateCheck{false};
    std::atomic<bool> download{false};
    std::atomic<bool> hashing{false}; // the run goes on; cleared to stop it
    std::atomic<bool> hashWorkerRunning{false};
    std::atomic<bool> submission{false};
    std::atomic<bool> closing{false};
};

// Everything the window and its workers share, and the one place that starts
// workers. The shell owns it and hands each page what it reads; a worker that
// outlives the window still meets valid objects, since it is created once,
// before the window, and never freed (see Services::Instance).
class Services {
public:
    // The report sink lives on the thread that builds this: the window's.
    Services() = default;
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // The program's own, made on first use and kept until the process ends.
    static Services& Instance();

    Info info;
    MUI mui;
    SubmitList submitList;
    CatalogueLists browsed; // the catalogue the window browses; filled by the cache loader
    struct {
        ProductTypes productTypes;
        ProductNames productNames;
        quint32 itemCount = 0;
        LocalNames localNames;
    } download; // the download's own lists
    WorkerReportSink reports;
    FailureNotes failures; // why a server worker failed, taken by its report's number
    HashInfo hashInfo;
    BusyFlags busy;
    int downloadStep = 0;                   // the download's last step (0..5); window thread only
    PublishedFileOutcome downloadPublished; // told by the download before its reports
    StatusNote downloadNote;                // window thread only
    FileDialogAnswers dialogs;              // tests and benchmarks answer the files page's dialogs
    // Tests and benchmarks adjust the hashing worker's parameters before each run.
    std::function<void(HashThreadParams&)> hashingHook;

    // Each starter runs its worker on a new detached thread and returns at
    // once. The guarded ones do nothing while their worker runs, and set the
    // busy flag on the calling thread before the thread exists, so a second
    // quick call finds it set; they return whether they started a worker.
    bool StartUpdateCheck();
    bool StartCatalogueDownload();
    void StartSubmission();
    // `pick` runs on the window's thread and hands out the next row.
    bool StartHashing(std::function<PickedFile()> pick);
    // Sends WM_STARTUP 0 and then 100, each waiting for the window.
    void StartStartup();
};
