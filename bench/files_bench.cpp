// Measures the files page the way the user drives it, on the offscreen (or
// any other) platform:
//
//   files_bench add FOLDER          adds the folder tree as "Add folder" does
//   files_bench hash FILE           hashes one file with Start, as the window
//   files_bench run FOLDER [ITEMS]  adds the folder, then hashes all its files,
//                                   with ITEMS catalogue items to look them up in
//   files_bench shot FOLDER OUT.png a picture of the page during a run
//
// Prints one line of "key=value" pairs for bench/files_bench.sh.

#include "hashing/widgets/files_page.h"
#include "hashing/worker/file_queue.h"
#include "hashing/worker/hash_thread.h"
#include "language/mui.h"
#include "listkit/widgets/grouped_list_view.h"
#include "support/files_page_world.h"
#include "support/named_child.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// The page's world, as the window would hand it over; never freed.
FilesPageWorld& World() {
    static FilesPageWorld* world = new FilesPageWorld;
    return *world;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: files_bench add FOLDER | hash FILE | run FOLDER [ITEMS] | shot FOLDER OUT.png\n");
    return 2;
}

// Runs the event loop until `done` holds, sleeping while nothing happens (as
// the window's own loop does), looking again at least every 50 ms.
void WaitFor(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(50);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int Add(FilesPage& page, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    page.AddFolderToQueue(folder);
    const double walk = timer.nsecsElapsed() / 1e9;
    page.SyncList();
    NamedChild<GroupedListView>(&page, "ListView2")->AutoSizeColumns();
    QCoreApplication::processEvents();
    const double total = timer.nsecsElapsed() / 1e9;
    std::printf("rows=%d walk_seconds=%.3f total_seconds=%.3f\n", page.Queue().Count(), walk,
                total);
    return 0;
}

int Hash(FilesPage& page, const QString& file, bool folder = false) {
    if (folder ? !page.AddFolderToQueue(file) : !page.AddFileToQueue(file))
        return 1;
    page.SyncList();
    bool finished = false;
    QObject::connect(&page, &FilesPage::runFinished, [&finished] { finished = true; });
    QElapsedTimer timer;
    timer.start();
    page.ToolButton6Click();
    WaitFor([&finished] { return finished && !World().running.load(); });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (folder) {
        std::printf("seconds=%.3f rows=%d submitted=%d\n", seconds, page.Queue().Count(),
                    int(World().submitList.Lines().size()));
        return 0;
    }
    const QueueRow& row = page.Queue().At(0);
    std::printf("seconds=%.3f sha1=%s crc=%s ed2k=%s state=%d\n", seconds,
                qPrintable(row.Text(QueueCol::Sha1)), qPrintable(row.Text(QueueCol::IsoCrc)),
                qPrintable(row.Text(QueueCol::FileId)), int(row.state));
    return row.state == RowState::Hashing || row.state == RowState::Waiting ? 1 : 0;
}

ItemDetails SampleItem(quint32 id, const QString& name, const FileHashResult& r,
                       const QString& fileName) {
    ItemDetails item;
    item.ID = id;
    item.DetailsName = name;
    item.FileName = fileName;
    item.FileSize = QString::number(r.size);
    item.SHA1 = QString::fromStdString(r.sha1);
    item.ISOCRC = QString::fromStdString(r.isoCrc);
    item.ProductType = QStringLiteral("Operating Systems");
    item.ProductName = QStringLiteral("Sample OS");
    item.DatePosted = 40368.5;
    return item;
}

// A run part-way: some rows done, one being read slowly, the rest waiting,
// and the details of the found row.
int Shot(FilesPage& page, const QString& folder, const QString& out) {
    page.AddFolderToQueue(folder);
    page.SyncList();
    NamedChild<GroupedListView>(&page, "ListView2")->AutoSizeColumns();
    // Two catalogue entries for the first file, so one row shows as found
    // and its details offer a choice.
    if (page.Queue().Count() > 0) {
        const QString first = page.Queue().At(0).Text(QueueCol::FullPath);
        FileHashParams p;
        p.path = QFile::encodeName(first).toStdString();
        const FileHashResult r = HashFile(p);
        const QString name = page.Queue().At(0).Text(QueueCol::FileName);
        World().items.Add(SampleItem(1, QStringLiteral("Sample OS 1.0 (English)"), r, name));
        World().items.Add(SampleItem(2, QStringLiteral("Sample OS 1.0 (Multilingual)"), r, name));
    }
    // Slow reading from the fourth file on, so the picture catches a file
    // part-way.
    std::atomic<int> files{0};
    World().workerHook = [&files](HashThreadParams& p) {
        p.hashFile = [&files](const FileHashParams& fp) {
            ++files;
            return HashFile(fp);
        };
        p.afterBlockRead = [&files](uint64_t) {
            if (files >= 4)
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
        };
    };
    page.ToolButton6Click();
    QElapsedTimer timer;
    timer.start();
    WaitFor([&timer] { return timer.elapsed() > 1500; });
    page.SyncList();
    QBitArray first(NamedChild<GroupedListView>(&page, "ListView2")->Model()->RowCount());
    first.setBit(0);
    NamedChild<GroupedListView>(&page, "ListView2")->SelectRows(first);
    WaitFor([&timer] { return timer.elapsed() > 3200; });
    page.SyncList();
    QCoreApplication::processEvents();
    const bool saved = page.window()->grab().save(out);
    page.ToolButton7Click();
    WaitFor([] { return !World().running.load(); });
    std::printf("saved=%d rows=%d\n", saved ? 1 : 0, page.Queue().Count());
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    if (args.size() < 2)
        return Usage();
    World().mui.LoadLanguage(MUI::English);
    QTemporaryDir scratch;
    World().submitList.SetPath(scratch.filePath(QStringLiteral("Submit.list")));

    FilesPage page(World().Context());
    World().Attach(&page);
    page.setWindowTitle(QStringLiteral("Quillaby - Files Management"));
    page.resize(1100, 620);
    page.show();
    QCoreApplication::processEvents();

    int code = 2;
    if (args[0] == QLatin1String("add"))
        code = Add(page, args[1]);
    else if (args[0] == QLatin1String("hash"))
        code = Hash(page, args[1]);
    else if (args[0] == QLatin1String("run")) {
        const int items = args.size() > 2 ? args[2].toInt() : 0;
        for (int i = 0; i < items; ++i) {
            ItemDetails item;
            item.ID = quint32(i + 1);
            item.SHA1 = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')).toUpper();
            item.ISOCRC = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
            World().items.Add(std::move(item));
        }
        code = Hash(page, args[1], true);
    } else if (args[0] == QLatin1String("shot") && args.size() >= 3)
        code = Shot(page, args[1], args[2]);
    else
        Usage();
    World().reports.DetachHandler();
    // As the program itself does: the process ends without tearing the page
    // and its rows down one by one.
    scratch.remove();
    std::fflush(nullptr);
    _exit(code);
}
