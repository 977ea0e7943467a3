#pragma once

#include "catalogue/catalogue_list.h"

#include <QSet>
#include <QString>

// Whether some item of a list has exactly these SHA1 and ISOCRC texts, in
// constant time: a hashing run over thousands of small files asks once per
// file, and walking a catalogue of 100,000 items each time cost more than
// the hashing. The table is built again when the list has changed since the
// last question.
class ItemHashLookup {
public:
    bool Contains(const Items& items, const QString& sha1, const QString& crc);

private:
    static QString KeyOf(const QString& sha1, const QString& crc);

    QSet<QString> keys_;
    quint64 revision_ = ~quint64(0);
};
