/*
 * Hashes files in windows of up to 256. HashFilesInOrder fills a window with paths, and HashWindow
 * has several threads fill in the results in whatever order they finish. Results are handed on
 * only after those threads have joined, so the callbacks run on the calling thread and see the
 * order of paths.
 */
#include "file_hashing.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A run over many small files uses every core, a large file uses two threads
// of its own, and memory stays bounded by the window.
constexpr qsizetype kWindow = 256;

void HashWindow(std::vector<HashedFile>& window) {
    // hardware_concurrency may return 0 when the count is unknown, so at least one thread is used.
    const unsigned threads =
        std::max(1u, std::min(std::thread::hardware_concurrency(), unsigned(window.size())));
    std::atomic<size_t> next{0};
    // Each index is taken from next once, so no two threads touch the same element and the window
    // needs no lock.
    const auto work = [&] {
        for (size_t i = next++; i < window.size(); i = next++) {
            FileHashParams params;
            params.path = window[i].path.toStdString();
            window[i].result = HashFile(params);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

void HashFilesInOrder(const QList<QByteArray>& paths,
                      const std::function<void(const HashedFile&)>& onHashed,
                      const std::function<void()>& afterWindow) {
    std::vector<HashedFile> window;
    for (qsizetype start = 0; start < paths.size(); start += kWindow) {
        window.clear();
        for (qsizetype i = start; i < paths.size() && i < start + kWindow; ++i)
            window.push_back({paths.at(i), {}});
        HashWindow(window);
        for (const HashedFile& file : window)
            onHashed(file);
        if (afterWindow)
            afterWindow();
    }
}
