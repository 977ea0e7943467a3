#pragma once

#include "hashing/file_hasher.h"
#include "platform/worker_report.h"

#include <QString>
#include <atomic>
#include <functional>

// The hashing run's reports; 20: a file begins.
inline constexpr int WM_HASH_PROGRESS = 1324;
inline constexpr int CodeFileBegins = 20;

class HashInfo;

// The row the window handed out for hashing: its id (0: none left) and path.
struct PickedFile {
    quint64 row = 0;
    QString path;
    QByteArray openPath; // as the file system spells it; empty: from `path`
};

struct HashThreadParams {
    HashInfo* info = nullptr;
    // WM_HASH_PROGRESS reports go here; the pick runs through its Call.
    WorkerReportSink* sink = nullptr;
    // Go on while true; the window clears it to stop the run (HashingActive).
    std::atomic<bool>* active = nullptr;
    // Cleared as the worker's last act (HashWorkerRunning).
    std::atomic<bool>* running = nullptr;
    // Runs on the window's thread: the first waiting row, already marked as
    // being hashed.
    std::function<PickedFile()> pick;
    // Test seams: the hashing routine, and a call after every block read.
    std::function<FileHashResult(const FileHashParams&)> hashFile;
    std::function<void(uint64_t bytesRead)> afterBlockRead;
};

// Hashes the waiting rows one after another until none is left or the run is
// stopped, reporting WM_HASH_PROGRESS 0 (run begins), 20 (file begins), 50
// (file ended: completed, stopped or failed, see HashInfo) and 100 (run
// ended). Each report waits until the window has handled it. Nothing thrown
// leaves this function: a failure on a file is reported for that file, any
// other failure ends the run with 100. Returns 0.
int HashThread(const HashThreadParams& params);

// Starts HashThread on a new detached thread unless one is still running
// (`params.running` set); sets both flags before the thread exists. Returns
// whether it started.
bool StartHashing(const HashThreadParams& params);
