#pragma once

// What the identify command prints for each file it hashed, and the standard
// output it prints to.

#include "file_hashing.h"
#include "identify_catalogue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// "PATH: found: NAME (TYPE, LANGUAGE)" or "PATH: not found", with its line
// feed. The path and the catalogue's texts are escaped together as sha1sum
// escapes names, so that neither can forge a line.
QByteArray IdentifyLine(const HashedFile& file, const std::optional<IdentifiedItem>& item);

// path, size, sha1, crc, ed2k and found; name, type, language and lcid when found.
QJsonObject IdentifyJson(const HashedFile& file, const std::optional<IdentifiedItem>& item);

// Standard output, keeping the system's reason of the first write that failed.
class Output {
public:
    void Write(const QByteArray& bytes);
    void Flush();
    // Empty while everything was written.
    const QString& Failure() const { return reason_; }

private:
    QString reason_;
};
