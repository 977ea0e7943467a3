#include "cli_server.h"
#include "commands.h"

#include "catalogue/server/catalogue_download.h"
#include "catalogue/server/update_check.h"
#include "platform/program_folder.h"
#include "platform/worker_report.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {

QString Seconds(qint64 msecs) {
    return QString::number(double(msecs) / 1000.0, 'f', 2);
}

int RunDownload(const CliInvocation& args) {
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;

    QElapsedTimer timer;
    timer.start();
    Info info;
    info.SetUp(ProgramFolder(), connection.text);
    info.LocalCachePath = QFileInfo(args.Value(QStringLiteral("cache"))).absoluteFilePath();

    // The check reads the versions and links that go into the cache header.
    QString reason;
    const int checked = RunUpdateCheck(info, &reason, [](int) {});
    if (checked == CodeFailed)
        return CliFail(QStringLiteral("download"),
                       QStringLiteral("update check failed: %1").arg(reason));
    if (checked == CodeCatalogueFormatChanged)
        std::fprintf(stderr, "quillaby-cli download: warning: %s\n",
                     CodeMeaning(checked, info).toUtf8().constData());

    ProductTypes productTypes;
    ProductNames productNames;
    quint32 items = 0;
    LocalNames localNames;
    WorkerReportSink sink;
    std::atomic<bool> active{true};
    CatalogueDownloadParams params;
    params.info = &info;
    params.lists = {&productTypes, &productNames, &items, &localNames};
    params.sink = &sink;
    params.active = &active;
    params.failureReason = &reason;
    reason.clear();

    quint32 itemCount = 0;
    QElapsedTimer stepTimer;
    stepTimer.start();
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
            QString step;
            switch (report.detail) {
            case 1:
                step = QStringLiteral("product types read (%1)").arg(productTypes.Count());
                break;
            case 2:
                step = QStringLiteral("product names read (%1)").arg(productNames.Count());
                break;
            case 3:
                itemCount = items;
                step = QStringLiteral("items read (%1)").arg(itemCount);
                break;
            case 4:
                step = QStringLiteral("languages read (%1)").arg(localNames.Count());
                break;
            case 5:
                step = QStringLiteral("cache written (%1)").arg(info.LocalCachePath);
                break;
            default:
                step = QStringLiteral("unknown step");
            }
            // The time of each step shows where a slow download spends it.
            PrintOut(QStringLiteral("step %1/5: %2  [%3 s]")
                         .arg(QString::number(report.detail), step, Seconds(stepTimer.restart())));
            return false;
        });
    if (final != CodeFinished)
        return CliFail(QStringLiteral("download"),
                       QStringLiteral("download failed, the previous cache is left as it was: %1")
                           .arg(reason));
    PrintOut(QStringLiteral("%1 items in %2 (%3 s)")
                 .arg(QString::number(itemCount), info.LocalCachePath, Seconds(timer.elapsed())));
    return 0;
}

} // namespace

CliCommand DownloadCommand() {
    return {QStringLiteral("download"),
            QStringLiteral("write the server's catalogue to a cache file"),
            {{QStringLiteral("cache"), QStringLiteral("PATH"),
              QStringLiteral("the cache file to write (replaced whole, or left as it was)"), true},
             ConnectionOption(),
             ConnectionFileOption()},
            {},
            0,
            0,
            RunDownload};
}
