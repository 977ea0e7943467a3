#pragma once

#include "catalogue/cache_format.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <bit>
#include <cstring>

// Reads little-endian values from a payload in memory. Every read checks the
// bytes left first and throws CacheDamaged naming what was read and where, so
// a damaged payload can neither be overrun nor make us allocate for data
// that is not there. A string skipped is checked exactly as one read, so a
// walk that skips texts rejects the same payloads with the same messages.
class PayloadReader {
public:
    PayloadReader(const char* data, qsizetype size) : data_(data), size_(size) {}

    qsizetype Offset() const { return pos_; }
    qsizetype Remaining() const { return size_ - pos_; }
    qint64 RemainingAtEnd() const { return Remaining(); }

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
        const quint32 length = StringLength(what);
        QString s(length / 2, Qt::Uninitialized);
        Copy(s.data(), length / 2);
        return s;
    }

    void SkipString(const char* what) { pos_ += StringLength(what); }

    // Where the next read starts.
    const char* Here() const { return data_ + pos_; }

    // Reads a section count and rejects it when it is over the limit or even
    // the smallest records could not fit in the bytes left.
    quint32 Count(const char* what, qsizetype minRecordSize, quint32 maxRecords) {
        const qsizetype at = pos_;
        const quint32 count = U32(what);
        CheckCount(what, count, at, maxRecords);
        if (quint64(count) * quint64(minRecordSize) > quint64(Remaining()))
            Fail(QStringLiteral("%1 count %2 at offset %3 cannot fit in the %4 bytes left")
                     .arg(QLatin1String(what), QString::number(count), QString::number(at),
                          QString::number(Remaining())));
        return count;
    }

    [[noreturn]] static void Fail(const QString& what) {
        throw CacheDamaged(
            QString(QStringLiteral("Damaged catalogue cache: ") + what).toStdString());
    }

    // The checks of a count and of a string's length that need not know
    // the bytes left, for readers of a payload that is still being inflated.
    static void CheckCount(const char* what, quint32 count, qint64 at, quint32 maxRecords) {
        if (count > maxRecords)
            Fail(QStringLiteral("%1 count %2 at offset %3 is over the limit of %4 records")
                     .arg(QLatin1String(what), QString::number(count), QString::number(at),
                          QString::number(maxRecords)));
    }
    static void CheckStringLength(const char* what, quint32 length, qint64 at) {
        if (length % 2 != 0)
            Fail(QStringLiteral("length %1 of the %2 at offset %3 is odd")
                     .arg(QString::number(length), QLatin1String(what), QString::number(at)));
    }

private:
    void Need(qsizetype bytes, const char* what) const {
        if (Remaining() < bytes)
            Fail(QStringLiteral("data ends at offset %1 inside the %2 (%3 bytes needed, %4 left)")
                     .arg(QString::number(size_), QLatin1String(what), QString::number(bytes),
                          QString::number(Remaining())));
    }

    // Reads a string's byte length and checks that its code units follow in
    // full; the position is left at the first of them.
    quint32 StringLength(const char* what) {
        const qsizetype at = pos_;
        const quint32 length = U32(what);
        CheckStringLength(what, length, at);
        if (qint64(length) > Remaining())
            Fail(QStringLiteral("length %1 of the %2 at offset %3 exceeds the %4 bytes left")
                     .arg(QString::number(length), QLatin1String(what), QString::number(at),
                          QString::number(Remaining())));
        return length;
    }

    void Copy(QChar* out, qsizetype units) {
        const char* p = data_ + pos_;
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(out, p, size_t(units) * 2);
        } else {
            for (qsizetype i = 0; i < units; ++i)
                out[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        }
        pos_ += units * 2;
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};
