// The whole window over many small files, the way a user runs it: the client
// started on a program folder (its Quillaby.ini naming a catalogue server, its
// LocalCache.db), the files page in view, "Add folder" answered with FOLDER,
// Start pressed, until the run and the submission it starts have ended.
//
//   window_bench PROGRAM_FOLDER FOLDER
//   window_bench PROGRAM_FOLDER         only the start: the cache loaded, the
//                                       update check (and download) over
//
// Questions are answered No, or Yes with WINDOW_BENCH_ANSWER=yes (a newer
// catalogue on the server is then downloaded while the cached one is shown).
//
// Prints one line of "key=value" pairs for bench/window_bench.sh: the files,
// the seconds of the add, of the run (Start to its end), of the submission,
// and the catalogue items loaded.

#include "catalogue/server/workers/catalogue_download.h"
#include "catalogue/server/workers/update_check.h"
#include "hashing/widgets/files_page.h"
#include "hashing/worker/file_queue.h"
#include "platform/widgets/message_box.h"
#include "platform/worker_report.h"
#include "shell/services.h"
#include "shell/window/form1.h"
#include "submission/submit_handling.h"
#include "support/named_child.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The window's services, as main hands them over.
Services& S() {
    return Services::Instance();
}

} // namespace

namespace {

// Counts the runs begun and ended through the reports the window handled.
struct Runs {
    QHash<int, int> started, ended;
    bool Ended(int message) const { return started.value(message) == ended.value(message); }
};

// Runs the event loop until `done` holds, sleeping while nothing happens, as
// the window's own loop does.
void WaitFor(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: window_bench PROGRAM_FOLDER [FOLDER]\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    const QString folder = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    QElapsedTimer started;
    started.start();
    QStringList boxes;
    const bool yes = qgetenv("WINDOW_BENCH_ANSWER") == "yes";
    SetMessageBoxResponder([&](const QString&, const QString& text, BoxKind kind) {
        boxes << text;
        return yes && kind == BoxKind::Question;
    });
    Runs runs;
    QObject::connect(&S().reports, &WorkerReportSink::reportHandled, [&](const WorkerReport& r) {
        if (r.code == CodeStarted)
            ++runs.started[r.message];
        else if (r.code == CodeFinished || r.code == CodeFailed ||
                 r.code == CodeCatalogueFormatChanged)
            ++runs.ended[r.message];
    });

    TForm1 window(S(), programFolder);
    window.resize(1280, 800);
    window.show();
    // The start: the cache loaded, the update check over; or the cache
    // refused as damaged, after which no check starts.
    const auto refused = [&] {
        return !boxes.isEmpty() && boxes.first().startsWith(QLatin1String("Damaged catalogue")) &&
               runs.started.value(WM_UPDATE_CHECK) == 0 && !S().busy.updateCheck.load();
    };
    WaitFor([&] {
        return refused() ||
               (runs.ended.value(WM_UPDATE_CHECK) > 0 && runs.Ended(WM_CATALOGUE_DOWNLOAD) &&
                !S().busy.updateCheck.load() && !S().busy.download.load());
    });
    if (folder.isEmpty()) {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("start_seconds=%.3f items=%u peak_rss_mib=%.1f boxes=%lld\n",
                    started.nsecsElapsed() / 1e9, S().browsed.items.Count(),
                    double(usage.ru_maxrss) / 1024.0, static_cast<long long>(boxes.size()));
        SetMessageBoxResponder(nullptr);
        return 0;
    }
    window.PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();

    S().dialogs.openFolder = [&](QWidget*) { return folder; };
    QElapsedTimer timer;
    timer.start();
    NamedChild<QToolButton>(window.Files, "ToolButton4")->click();
    WaitFor([] { return true; });
    const double addSeconds = timer.nsecsElapsed() / 1e9;
    const int files = window.Files->Queue().Count();

    timer.restart();
    NamedChild<QToolButton>(window.Files, "ToolButton6")->click();
    WaitFor([&] { return !S().busy.hashWorkerRunning.load() && runs.Ended(WM_HASH_PROGRESS); });
    const double runSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    WaitFor([&] { return !S().busy.submission.load() && runs.Ended(WM_SUBMIT_PROGRESS); });
    const double submitSeconds = timer.nsecsElapsed() / 1e9;

    std::printf("files=%d add_seconds=%.3f run_seconds=%.3f submit_seconds=%.3f items=%u "
                "boxes=%lld\n",
                files, addSeconds, runSeconds, submitSeconds, S().browsed.items.Count(),
                static_cast<long long>(boxes.size()));
    for (const QString& box : std::as_const(boxes))
        std::fprintf(stderr, "message box: %s\n", box.toUtf8().constData());
    S().dialogs = {};
    SetMessageBoxResponder(nullptr);
    return 0;
}
