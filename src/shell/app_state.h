#pragma once

#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_loader.h"
#include "catalogue/info.h"
#include "language/mui.h"
#include "platform/worker_report.h"
#include "submission/submit_list.h"

#include <atomic>

// Process-wide objects: created once before the window and kept until the
// process ends, so a worker that outlives the window never meets a freed one.
namespace app {

Info& info();
MUI& mui();
SubmitList& submitList();

// The catalogue the window browses; filled only by the cache loader.
ProductTypes& productTypes();
ProductNames& productNames();
Items& items();
LocalNames& localNames();
// The four above, as the cache loader and the first page take them.
BrowsedCatalogue browsedCatalogue();

// The catalogue download's own lists.
ProductTypes& downloadProductTypes();
ProductNames& downloadProductNames();
Items& downloadItems();
LocalNames& downloadLocalNames();

// Where every worker report goes; lives on the thread that first asks for it
// (the main thread) and is never freed.
WorkerReportSink& reports();

} // namespace app

// Busy flags: set by the starters on the window's thread, cleared by each
// worker before its last report.
extern std::atomic<bool> UpdateCheckActive;
extern std::atomic<bool> DownloadActive;
extern std::atomic<bool> HashingActive;
extern std::atomic<bool> HashWorkerRunning;
extern std::atomic<bool> SubmitActive;
extern std::atomic<bool> AppClosing;
// The last step (0..5) the catalogue download reported; window thread only.
extern int DownloadStep;
