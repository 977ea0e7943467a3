/*
 * Fills each worker's parameters with pointers into the shared application state and launches it
 * on a detached thread. Nothing joins these threads, so whatever the pointers name must outlive
 * them. The busy flags are passed by address too; this code sets them but does not clear them.
 */
#include "shell/starters.h"

#include "catalogue/server/catalogue_download.h"
#include "catalogue/server/update_check.h"
#include "shell/app_state.h"
#include "submission/submit_worker.h"

#include <thread>

namespace {
template <typename F> void Detach(F&& work) {
    std::thread(std::forward<F>(work)).detach();
}
} // namespace

bool StartUpdateCheck() {
    // The exchange sets the flag and returns its old value in one atomic step, so of two
    // simultaneous calls just one sees false and goes on.
    if (UpdateCheckActive.exchange(true))
        return false;
    UpdateCheckParams p;
    p.info = &app::info();
    p.sink = &app::reports();
    p.active = &UpdateCheckActive;
    // Captured by value: the local `p` is gone once this function returns, while the worker may
    // still be running.
    Detach([p] { UpdateCheckThread(p); });
    return true;
}

bool StartCatalogueDownload() {
    if (DownloadActive.exchange(true))
        return false;
    CatalogueDownloadParams p;
    p.info = &app::info();
    p.lists = {&app::downloadProductTypes(), &app::downloadProductNames(), &app::downloadItems(),
               &app::downloadLocalNames()};
    p.sink = &app::reports();
    p.active = &DownloadActive;
    Detach([p] { CatalogueDownloadThread(p); });
    return true;
}

void StartSubmission() {
    SubmitActive.store(true);
    SubmitParams p;
    p.connectionString = app::info().ConnectionString;
    p.list = &app::submitList();
    p.sink = &app::reports();
    p.active = &SubmitActive;
    Detach([p] { SubmitThread(p); });
}

void StartStartupThread() {
    Detach([] { StartupThread(); });
}

void StartupThread() {
    app::reports().Send(WM_STARTUP, CodeStarted);
    app::reports().Send(WM_STARTUP, CodeFinished);
}
