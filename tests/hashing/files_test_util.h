#pragma once

// Real files for the files-page tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>

namespace filestest {

// Reproducible bytes that differ with the seed.
inline QByteArray Bytes(qsizetype length, uint32_t seed) {
    QByteArray out(length, Qt::Uninitialized);
    uint32_t s = seed * 2654435761u + 0x9E3779B9u;
    if (s == 0)
        s = 1;
    for (qsizetype i = 0; i < length; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        out[i] = static_cast<char>(s);
    }
    return out;
}

// Writes the file (and its folders); returns its path.
inline QString WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

} // namespace filestest
