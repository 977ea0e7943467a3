#pragma once

#include "hashing/widgets/files_page.h"
#include "shell/services.h"
#include "shell/window/files_page_wiring.h"

#include <QPointer>
#include <atomic>
#include <functional>

// The services the window hands the files page, wired to the page by the
// window's own files-page wiring, for tests and benchmarks that drive the
// page alone. Create it with new and never free it: a worker a failed run
// leaves behind still meets it.
struct FilesPageWorld {
    Services services;
    MUI& mui = services.mui;
    Items& items = services.browsed.items;
    HashInfo& hashInfo = services.hashInfo;
    WorkerReportSink& reports = services.reports;
    SubmitList& submitList = services.submitList;
    std::atomic<bool>& hashing = services.busy.hashing;
    std::atomic<bool>& running = services.busy.hashWorkerRunning;
    std::atomic<bool>& closing = services.busy.closing;
    FileDialogAnswers& dialogs = services.dialogs;
    // Adjusts the worker's parameters before each run starts.
    std::function<void(HashThreadParams&)>& workerHook = services.hashingHook;

    FilesPageContext Context() { return FilesPageWiring::ContextOf(services); }

    // As the window does: the page's worker on request, its reports to the
    // page, and every hashed file to the submission list. The wiring goes
    // with the page.
    void Attach(FilesPage* page) {
        auto* wiring = new FilesPageWiring(services, page);
        wiring->Attach(page);
        QPointer<FilesPageWiring> guarded(wiring);
        reports.SetHandler([guarded](const WorkerReport& r) {
            if (guarded && guarded->Takes(r.message))
                guarded->HandleReport(r);
        });
    }
};
