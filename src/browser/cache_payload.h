#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Reads LocalCache.db and decompresses it into one buffer, 4096 compressed
// bytes at a time, calling `beforeBlock` before each block so that the window
// can process its pending events. The data is inflated straight into the
// payload buffer, which costs no more than inflating the file in one go.
//
// Throws CacheMissing when there is no such file, CacheError when it cannot
// be opened or read, and CacheDamaged when it does not hold exactly one sound
// zlib stream, or inflates to more than `maxPayloadSize` bytes.
QByteArray ReadCachePayload(const QString& path, const std::function<void()>& beforeBlock = {},
                            qint64 maxPayloadSize = -1);
