/*
 * Holds the busy flags and the process-wide objects. Each accessor makes its object on the first
 * call and hands out that same one ever after, so the order in which source files are initialised
 * does not matter.
 */
#include "shell/app_state.h"

std::atomic<bool> UpdateCheckActive{false};
std::atomic<bool> DownloadActive{false};
std::atomic<bool> HashingActive{false};
std::atomic<bool> HashWorkerRunning{false};
std::atomic<bool> SubmitActive{false};
std::atomic<bool> AppClosing{false};
int DownloadStep = 0;

namespace app {

// Deliberately leaked: they must outlive every detached worker.
#define QUILLABY_GLOBAL(Type, name)                                                                \
    Type& name() {                                                                                 \
        static Type* object = new Type();                                                          \
        return *object;                                                                            \
    }

// A local static is initialised once even when threads race for the first call. A QObject belongs
// to the thread that creates it, so the first caller of reports() decides where reports are
// handled.
QUILLABY_GLOBAL(Info, info)
QUILLABY_GLOBAL(MUI, mui)
QUILLABY_GLOBAL(SubmitList, submitList)
QUILLABY_GLOBAL(ProductTypes, productTypes)
QUILLABY_GLOBAL(ProductNames, productNames)
QUILLABY_GLOBAL(Items, items)
QUILLABY_GLOBAL(LocalNames, localNames)
QUILLABY_GLOBAL(ProductTypes, downloadProductTypes)
QUILLABY_GLOBAL(ProductNames, downloadProductNames)
QUILLABY_GLOBAL(Items, downloadItems)
QUILLABY_GLOBAL(LocalNames, downloadLocalNames)
QUILLABY_GLOBAL(WorkerReportSink, reports)

#undef QUILLABY_GLOBAL

BrowsedCatalogue browsedCatalogue() {
    return {productTypes(), productNames(), items(), localNames()};
}

} // namespace app
