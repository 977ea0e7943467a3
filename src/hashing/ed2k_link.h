#pragma once

#include <QByteArray>
#include <QString>

// How a file name stands in a link: '|' separates the link's fields and '%'
// starts an escape, so both are written %7C and %25, as is every control
// character; all other bytes stay. On bytes, so that a name the system's
// encoding cannot spell keeps its own bytes; a text goes as its UTF-8.
QByteArray Ed2kLinkName(const QByteArray& name);
QString Ed2kLinkName(const QString& name);

// What every file link starts with.
inline constexpr char kEd2kFilePrefix[] = "ed2k://|file|";

// The file link "ed2k://|file|NAME|SIZE|HASH|/", the name escaped as
// Ed2kLinkName says. On bytes, for the same reason.
QByteArray Ed2kFileLink(const QByteArray& name, const QByteArray& size, const QByteArray& hash);

// One ed2k file link, "ed2k://|file|NAME|SIZE|HASH|/", and its parts.
class ed2k {
public:
    QString Link;
    QString Name;
    QString Size;
    QString Hash;

    // Sets Link from the parts when all three are non-empty, the name escaped
    // as Ed2kLinkName says; otherwise leaves it.
    void BuildLink();
    // Splits Link at its first five bars into Name, Size and Hash; a part whose
    // closing bar is missing becomes empty. The prefix is not examined.
    void ParseLink();
};
