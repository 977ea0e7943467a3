/*
 * Starts background work on detached threads. The update check, the download and the submission
 * each raise a busy flag, fill a parameter struct with pointers into this object and give the
 * thread its own copy of the struct.
 */
#include "shell/services.h"

#include "catalogue/server/workers/catalogue_download.h"
#include "catalogue/server/workers/update_check.h"
#include "platform/page_memory.h"
#include "submission/submit_worker.h"

#include <thread>

namespace {

template <typename F> void Detach(F&& work) {
    std::thread(std::forward<F>(work)).detach();
}

} // namespace

Services& Services::Instance() {
    // Deliberately leaked: it must outlive every detached worker.
    static Services* services = [] {
        ReturnLargeBlocksWhenFreed(); // before the first catalogue
        return new Services();
    }();
    return *services;
}

bool Services::StartUpdateCheck() {
    // The exchange sets the flag and returns its old value in one step: of two calls at once, one
    // gets false and starts, the other gets true and leaves.
    if (busy.updateCheck.exchange(true))
        return false;
    UpdateCheckParams p;
    p.info = &info;
    p.sink = &reports;
    p.active = &busy.updateCheck;
    p.notes = &failures;
    Detach([p] { UpdateCheckThread(p); });
    return true;
}

bool Services::StartCatalogueDownload() {
    if (busy.download.exchange(true))
        return false;
    CatalogueDownloadParams p;
    p.info = &info;
    p.lists = {&download.productTypes, &download.productNames, &download.itemCount,
               &download.localNames};
    // Reset after the busy test, so that a refused start leaves a running download's
    // downloadPublished alone, and before the new thread can write to it.
    downloadPublished = {};
    p.published = &downloadPublished;
    p.sink = &reports;
    p.active = &busy.download;
    p.notes = &failures;
    Detach([p] { CatalogueDownloadThread(p); });
    return true;
}

void Services::StartSubmission() {
    busy.submission.store(true);
    SubmitParams p;
    p.connectionString = info.ConnectionString;
    p.list = &submitList;
    p.sink = &reports;
    p.active = &busy.submission;
    p.notes = &failures;
    Detach([p] { SubmitThread(p); });
}

bool Services::StartHashing(std::function<PickedFile()> pick) {
    HashThreadParams p;
    p.info = &hashInfo;
    p.sink = &reports;
    p.active = &busy.hashing;
    p.running = &busy.hashWorkerRunning;
    p.pick = std::move(pick);
    if (hashingHook)
        hashingHook(p);
    // The :: picks the free function; without it the member of the same name would be found.
    return ::StartHashing(p);
}

void Services::StartStartup() {
    WorkerReportSink* sink = &reports;
    Detach([sink] {
        // Send waits for the handler, so CodeFinished goes out only once CodeStarted has been
        // handled or dropped.
        sink->Send(WM_STARTUP, CodeStarted);
        sink->Send(WM_STARTUP, CodeFinished);
    });
}
