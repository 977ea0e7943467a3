#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>

class QFile;

// A cache file the catalogue server publishes on a web server: where it is
// and what it must be before it may replace the client's own.
struct PublishedFileFetch {
    QString address;         // http:// or https://; anything else is refused
    qint64 size = 0;         // the file's size in bytes, as the database gives it
    QByteArray sha256;       // its SHA-256 as the database gives it: 64 hexadecimal digits
    QString caFile;          // optional: PEM certificate authorities trusted besides the system's
    int timeoutSeconds = 60; // the longest wait for the next byte
    QString destination;     // the file it replaces (the client's LocalCache.db)
    // What is wrong with the content, once size and digest match; empty when
    // it may replace `destination`. A mistaken publish must not cost the
    // client the catalogue it has.
    std::function<QString(QFile&)> checkContent;
};

struct PublishedFileResult {
    bool replaced = false;
    // Why not, for the status line; never shows the address's user, password or query.
    QString reason;
    qint64 bytes = 0; // bytes received: `size` when replaced, never more than `size` + 1
};

// Downloads the file into a new file beside `destination` and renames it over
// `destination` only when it has exactly `size` bytes, their SHA-256 is
// `sha256` and `checkContent` finds nothing wrong; otherwise `destination` stays as it was. The
// body goes to disk as it arrives, and the download stops at the first byte past `size`, so a
// server sending more or without end fills neither memory nor disk.
// Synchronous: runs its own event loop on the calling thread, any thread of a
// process with a QCoreApplication. `stop`, when set, ends it soon.
PublishedFileResult FetchPublishedFile(const PublishedFileFetch& fetch,
                                       const std::atomic<bool>* stop = nullptr);

// An address a published file may be fetched from: http or https, with a host.
bool IsWebAddress(const QUrl& url);
