#pragma once

#include "hashing/widgets/files_page.h"
#include "hashing/worker/hash_info.h"
#include "hashing/worker/hash_thread.h"
#include "submission/submit_list.h"

#include <QPointer>
#include <atomic>
#include <functional>

// What the window hands the files page, and how it starts the page's worker,
// for tests and benchmarks that drive the page alone. Create it with new and
// never free it: a worker a failed run leaves behind still meets it.
struct FilesPageWorld {
    MUI mui;
    Items items;
    HashInfo hashInfo;
    WorkerReportSink reports;
    SubmitList submitList;
    std::atomic<bool> hashing{false};
    std::atomic<bool> running{false};
    std::atomic<bool> closing{false};
    FileDialogAnswers dialogs;
    // Adjusts the worker's parameters before each run starts.
    std::function<void(HashThreadParams&)> workerHook;

    FilesPageContext Context() {
        return {mui, items, hashInfo, hashing, running, closing, dialogs};
    }

    // As the window does: the page's worker on request, its reports to the
    // page, and every hashed file to the submission list.
    void Attach(FilesPage* page) {
        QObject::connect(page, &FilesPage::hashingWanted, page,
                         [this, page] { StartWorker(page); });
        QObject::connect(
            page, &FilesPage::fileHashed, page,
            [this](const QString& sha1, const QString& crc, const QString& fileId, qint64 size) {
                submitList.AddSubmitLine(SubmitValuesText(sha1, crc, fileId, size));
            });
        QPointer<FilesPage> guarded(page);
        reports.SetHandler([guarded](const WorkerReport& r) {
            if (r.message == WM_HASH_PROGRESS && guarded)
                guarded->HandleHashReport(r.code);
        });
    }

    void StartWorker(FilesPage* page) {
        HashThreadParams p;
        p.info = &hashInfo;
        p.sink = &reports;
        p.active = &hashing;
        p.running = &running;
        QPointer<FilesPage> guarded(page);
        p.pick = [guarded] { return guarded ? guarded->PickNextFile() : PickedFile(); };
        if (workerHook)
            workerHook(p);
        StartHashing(p);
    }
};
