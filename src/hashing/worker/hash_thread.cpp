#include "hashing/worker/hash_thread.h"

#include "hashing/worker/hash_info.h"
#include "platform/worker_report.h"

#include <QDateTime>
#include <QFile>
#include <exception>
#include <thread>

#include <sys/stat.h>

namespace {

// The next row, asked of the window on its thread; none when the run is
// stopped or the request failed.
PickedFile Pick(const HashThreadParams& p) {
    p.info->Reset();
    if (!p.active->load() || !p.pick)
        return PickedFile();
    try {
        return p.pick();
    } catch (...) {
        // A failure here must not reach the window's event loop.
        return PickedFile();
    }
}

PickedFile PickOnWindowThread(const HashThreadParams& p) {
    PickedFile picked;
    const bool ran = p.sink->Call([&] { picked = Pick(p); });
    return ran ? picked : PickedFile();
}

qint64 SizeOnDisk(const QByteArray& path) {
    struct stat info;
    return ::stat(path.constData(), &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
}

void HashOneFile(const HashThreadParams& p, const PickedFile& file) {
    HashInfo& info = *p.info;
    const QByteArray native =
        file.openPath.isEmpty() ? QFile::encodeName(file.path) : file.openPath;
    info.BeginFile(file.row, SizeOnDisk(native), QDateTime::currentDateTime());
    p.sink->Send(WM_HASH_PROGRESS, CodeFileBegins);

    // The routine stops when its flag becomes true; the run goes on while
    // `active` is true. The flag follows `active` after every block.
    std::atomic<bool> stop{!p.active->load()};
    FileHashParams hp;
    hp.path = native.toStdString();
    hp.stop = &stop;
    hp.bytesDone = info.BytesDoneCounter();
    hp.afterBlockRead = [&p, &stop](uint64_t bytesRead) {
        if (p.afterBlockRead)
            p.afterBlockRead(bytesRead);
        if (!p.active->load())
            stop.store(true);
    };

    FileHashResult result;
    try {
        result = p.hashFile ? p.hashFile(hp) : HashFile(hp);
    } catch (const std::exception& e) {
        result = FileHashResult();
        result.error = std::string("hashing failed: ") + e.what();
    } catch (...) {
        result = FileHashResult();
        result.error = "hashing failed: unexpected error";
    }

    switch (result.status) {
    case FileHashResult::Status::Done:
        info.Complete(QString::fromStdString(result.sha1), QString::fromStdString(result.isoCrc),
                      QString::fromStdString(result.fileId), static_cast<qint64>(result.size),
                      QDateTime::currentDateTime());
        break;
    case FileHashResult::Status::Stopped:
        info.Stop();
        break;
    case FileHashResult::Status::Failed:
        info.Fail(QString::fromLocal8Bit(result.error.c_str()), result.failure, result.errorCode);
        break;
    }
}

} // namespace

int HashThread(const HashThreadParams& p) {
    try {
        p.sink->Send(WM_HASH_PROGRESS, CodeStarted);
        PickedFile file = PickOnWindowThread(p);
        while (file.row != 0) {
            HashOneFile(p, file);
            // The report of the file's end and the pick of the next row in one
            // trip to the window: a run over many small files waits for the
            // window twice a file instead of three times.
            PickedFile next;
            if (!p.sink->SendThen(WM_HASH_PROGRESS, CodeProgress, 0, [&] { next = Pick(p); }))
                break;
            file = next;
        }
    } catch (...) {
        // Out of memory or the like between files: end the run as usual.
    }
    p.active->store(false);
    try {
        p.sink->Send(WM_HASH_PROGRESS, CodeFinished);
    } catch (...) {
    }
    p.running->store(false);
    return 0;
}

bool StartHashing(const HashThreadParams& params) {
    if (params.running->exchange(true))
        return false;
    params.active->store(true);
    try {
        std::thread([params] { HashThread(params); }).detach();
    } catch (...) {
        params.active->store(false);
        params.running->store(false);
        return false;
    }
    return true;
}
