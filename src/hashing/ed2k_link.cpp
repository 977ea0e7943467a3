/*
 * Joins name, size and hash into a link and cuts a link back into them. Only the name is escaped
 * when building; parsing copies the text between bars as it stands, escapes included.
 */
#include "hashing/ed2k_link.h"

QByteArray Ed2kLinkName(const QByteArray& name) {
    QByteArray out;
    out.reserve(name.size());
    for (const char ch : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the < 0x20 test
        // and index digits out of range.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '|' || byte == '%' || byte < 0x20 || byte == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

QString Ed2kLinkName(const QString& name) {
    return QString::fromUtf8(Ed2kLinkName(name.toUtf8()));
}

QByteArray Ed2kFileLink(const QByteArray& name, const QByteArray& size, const QByteArray& hash) {
    return kEd2kFilePrefix + Ed2kLinkName(name) + '|' + size + '|' + hash + "|/";
}

void ed2k::BuildLink() {
    if (Name.isEmpty() || Size.isEmpty() || Hash.isEmpty())
        return;
    Link = QString::fromUtf8(Ed2kFileLink(Name.toUtf8(), Size.toUtf8(), Hash.toUtf8()));
}

void ed2k::ParseLink() {
    if (Link.isEmpty())
        return;
    qsizetype bars[5];
    int found = 0;
    for (qsizetype i = 0; i < Link.size() && found < 5; ++i) {
        if (Link.at(i) == QLatin1Char('|'))
            bars[found++] = i;
    }
    // Part n lies between bar n+1 and bar n+2 (0-based bars 1..4).
    auto part = [&](int open) {
        if (found <= open + 1)
            return QString();
        return Link.mid(bars[open] + 1, bars[open + 1] - bars[open] - 1);
    };
    Name = part(1);
    Size = part(2);
    Hash = part(3);
}
