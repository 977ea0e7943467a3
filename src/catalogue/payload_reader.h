#pragma once

#include "catalogue/cache_format.h"

#include <QString>
#include <QtEndian>
#include <bit>
#include <cstring>

// Reads little-endian values from a payload in memory. Every read checks the
// bytes left first and throws CacheDamaged naming what was read and where, so
// a damaged payload can neither be overrun nor make us allocate for data
// that is not there.
class PayloadReader {
public:
    PayloadReader(const char* data, qsizetype size) : data_(data), size_(size) {}

    qsizetype Offset() const { return pos_; }
    qsizetype Remaining() const { return size_ - pos_; }

    quint32 U32(const char* what) {
        Need(cache_format::kU32Size, what);
        const quint32 v = qFromLittleEndian<quint32>(data_ + pos_);
        pos_ += cache_format::kU32Size;
        return v;
    }

    double F64(const char* what) {
        Need(cache_format::kF64Size, what);
        const quint64 bits = qFromLittleEndian<quint64>(data_ + pos_);
        pos_ += cache_format::kF64Size;
        return std::bit_cast<double>(bits);
    }

    QString String(const char* what) {
        const qsizetype at = pos_;
        const quint32 length = U32(what);
        if (length % 2 != 0)
            Fail(QStringLiteral("length %1 of the %2 at offset %3 is odd")
                     .arg(QString::number(length), QLatin1String(what), QString::number(at)));
        if (qint64(length) > Remaining())
            Fail(QStringLiteral("length %1 of the %2 at offset %3 exceeds the %4 bytes left")
                     .arg(QString::number(length), QLatin1String(what), QString::number(at),
                          QString::number(Remaining())));
        const qsizetype units = length / 2;
        QString s(units, Qt::Uninitialized);
        const char* p = data_ + pos_;
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(s.data(), p, length);
        } else {
            for (qsizetype i = 0; i < units; ++i)
                s[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        }
        pos_ += length;
        return s;
    }

    // Reads a section count and rejects it when even the smallest records
    // could not fit in the bytes left.
    quint32 Count(const char* what, qsizetype minRecordSize) {
        const qsizetype at = pos_;
        const quint32 count = U32(what);
        if (quint64(count) * quint64(minRecordSize) > quint64(Remaining()))
            Fail(QStringLiteral("%1 count %2 at offset %3 cannot fit in the %4 bytes left")
                     .arg(QLatin1String(what), QString::number(count), QString::number(at),
                          QString::number(Remaining())));
        return count;
    }

    [[noreturn]] static void Fail(const QString& what) {
        throw CacheDamaged(("Damaged catalogue cache: " + what).toStdString());
    }

private:
    void Need(qsizetype bytes, const char* what) {
        if (Remaining() < bytes)
            Fail(QStringLiteral("data ends at offset %1 inside the %2 (%3 bytes needed, %4 left)")
                     .arg(QString::number(size_), QLatin1String(what), QString::number(bytes),
                          QString::number(Remaining())));
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};
