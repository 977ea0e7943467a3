#include "submission/submit_list.h"

#include "hashing/hash_text.h"
#include "platform/atomic_save.h"

#include <QFile>

SubmitFileInfo ParseSubmitLine(const QString& line) {
    SubmitFileInfo info;
    if (line.isEmpty())
        return info;
    info.Line = line;
    info.Verify = line.mid(0, 40);
    info.SHA1 = line.mid(41, 40);
    info.ISOCRC = line.mid(82, 8);
    info.FileID = line.mid(91, 32);
    info.FileSize = line.mid(124);
    return info;
}

QString SubmitVerify(const QString& text) {
    // The lines are ASCII; Latin-1 keeps any other byte as it is.
    const QByteArray bytes = text.toLatin1();
    return QString::fromLatin1(
        Sha1HexOf(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

int SubmitList::Count() const {
    QMutexLocker lock(&mutex_);
    return static_cast<int>(lines_.size());
}

QString SubmitList::FirstLine() const {
    QMutexLocker lock(&mutex_);
    return lines_.isEmpty() ? QString() : lines_.first();
}

bool SubmitList::LoadSubmitList(QString* error) {
    {
        QMutexLocker lock(&mutex_);
        lines_.clear();
    }
    QFile file(path_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path_, file.errorString());
        return false;
    }
    // Lines end in CR LF as written, but LF or CR alone are read too; a final
    // line break does not make an empty last line.
    const QString text = QString::fromLatin1(file.readAll());
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        lines.append(text.mid(start, end - start));
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    QMutexLocker lock(&mutex_);
    lines_ = std::move(lines);
    return true;
}

bool SubmitList::PurgeSubmitList(QString* error) {
    if (lines_.isEmpty())
        return true;
    QMutexLocker lock(&mutex_);
    // Lines written before the fingerprint existed hold three commas, current
    // ones four; the last character is left out of the count.
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        const QString& line = lines_.at(i);
        if (line.left(line.size() - 1).count(QLatin1Char(',')) == 3)
            lines_.removeAt(i);
    }
    return Save(error);
}

bool SubmitList::AddSubmitLine(const QString& text, QString* error) {
    const QString line = SubmitVerify(text) + QLatin1Char(',') + text;
    QMutexLocker lock(&mutex_);
    if (!lines_.contains(line))
        lines_.append(line);
    return Save(error);
}

bool SubmitList::RemoveFirstSubmitLine(QString* error) {
    QMutexLocker lock(&mutex_);
    if (!lines_.isEmpty())
        lines_.removeFirst();
    return Save(error);
}

bool SubmitList::DeleteSubmitListFile(QString* error) {
    QFile file(path_);
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = QStringLiteral("Cannot delete %1: %2").arg(path_, file.errorString());
    return false;
}

bool SubmitList::Save(QString* error) {
    QByteArray content;
    for (const QString& line : lines_)
        content += line.toLatin1() + "\r\n";
    return SaveAtomically(path_, content, error);
}
