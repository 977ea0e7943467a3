/*
 * Refreshes the local catalogue cache from the command line in two stages that share one Info and
 * one reason string. The update check runs first and fills in what the cache header needs; a
 * failure there ends the command before the download begins. The download then runs through
 * RunWorker, writing into lists owned by the calling function, while a report handler prints each
 * step and picks up the final code. That code decides between the failure message and the closing
 * summary.
 */
#include "catalogue_fetch.h"

#include "cli_server.h"

#include "catalogue/server/workers/catalogue_download.h"
#include "catalogue/server/workers/update_check.h"
#include "platform/worker_report.h"

#include <QElapsedTimer>

namespace {

// Milliseconds as seconds with two decimals: 1500 gives "1.50".
QString Seconds(qint64 msecs) {
    return QString::number(double(msecs) / 1000.0, 'f', 2);
}

struct FetchedLists {
    ProductTypes productTypes;
    ProductNames productNames;
    quint32 items = 0;
    LocalNames localNames;
};

// Step 3 has two wordings, because a published file that was taken stands in for the item rows and
// leaves no row count to show.
QString StepText(int step, const FetchedLists& l, const PublishedFileOutcome& published,
                 const Info& info) {
    const bool taken = published.kind == PublishedFileOutcome::Kind::Taken;
    switch (step) {
    case 1:
        return QStringLiteral("product types read (%1)").arg(l.productTypes.Count());
    case 2:
        return QStringLiteral("product names read (%1)").arg(l.productNames.Count());
    case 3:
        return taken ? QStringLiteral("published file taken (%1)").arg(published.detail)
                     : QStringLiteral("items read (%1)").arg(l.items);
    case 4:
        return QStringLiteral("languages read (%1)").arg(l.localNames.Count());
    case 5:
        return QStringLiteral("cache written (%1)").arg(info.LocalCachePath);
    default:
        return QStringLiteral("unknown step");
    }
}

} // namespace

int CheckAndDownload(const QString& command, Info& info, bool publishedFile) {
    QElapsedTimer timer;
    timer.start();
    // The check reads the versions and links that go into the cache header.
    QString reason;
    const int checked = RunUpdateCheck(info, &reason, [](int) {});
    if (checked == CodeFailed)
        return CliFail(command, QStringLiteral("update check failed: %1").arg(reason));
    // A changed format is only a warning, so the download still goes ahead.
    if (checked == CodeCatalogueFormatChanged)
        std::fprintf(stderr, "quillaby-cli %s: warning: %s\n", command.toUtf8().constData(),
                     CodeMeaning(checked, info).toUtf8().constData());

    // The worker gets pointers to these locals, and copying params copies only the pointers, so it
    // must not outlive this call.
    FetchedLists lists;
    PublishedFileOutcome published;
    WorkerReportSink sink;
    std::atomic<bool> active{true};
    CatalogueDownloadParams params;
    params.info = &info;
    params.lists = {&lists.productTypes, &lists.productNames, &lists.items, &lists.localNames};
    params.sink = &sink;
    params.active = &active;
    params.failureReason = &reason;
    params.publishedFile = publishedFile;
    params.published = &published;
    // Text left by the check must not turn up as the reason for a failed download.
    reason.clear();

    quint32 itemCount = 0;
    bool toldNotUsed = false;
    QElapsedTimer stepTimer;
    stepTimer.start();
    // Counts as failed until a final code arrives.
    int final = CodeFailed;
    RunWorker(
        sink, [params] { CatalogueDownloadThread(params); },
        [&](const WorkerReport& report) {
            if (report.message != WM_CATALOGUE_DOWNLOAD || report.code == CodeStarted)
                return false;
            if (report.code != CodeProgress) {
                final = report.code;
                return true;
            }
            // The worker waits while a step is reported, so its lists hold still.
            if (published.kind == PublishedFileOutcome::Kind::NotUsed && !toldNotUsed) {
                // The outcome stays NotUsed for the later steps too, so the flag keeps this line
                // from being printed again.
                toldNotUsed = true;
                PrintOut(QStringLiteral("published file not used, rows read instead: %1")
                             .arg(published.detail));
            }
            if (report.detail == 3)
                itemCount = lists.items;
            // The time of each step shows where a slow download spends it.
            PrintOut(QStringLiteral("step %1/5: %2  [%3 s]")
                         .arg(QString::number(report.detail),
                              StepText(int(report.detail), lists, published, info),
                              Seconds(stepTimer.restart())));
            return false;
        });
    if (final != CodeFinished)
        return CliFail(command,
                       QStringLiteral("download failed, the previous cache is left as it was: %1")
                           .arg(reason));
    // The total comes from the timer started before the update check, so it can exceed the sum of
    // the step times.
    if (published.kind == PublishedFileOutcome::Kind::Taken)
        PrintOut(QStringLiteral("published file in %1 (%2 s)")
                     .arg(info.LocalCachePath, Seconds(timer.elapsed())));
    else
        PrintOut(
            QStringLiteral("%1 items in %2 (%3 s)")
                .arg(QString::number(itemCount), info.LocalCachePath, Seconds(timer.elapsed())));
    return 0;
}
