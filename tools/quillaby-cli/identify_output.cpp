/*
 * Builds the text line or the JSON object for one hashed file, and writes bytes to standard
 * output. Both builders take an optional item, where an empty one means not found, and neither
 * prints; Output does that and remembers the first failure. Since stdout may be buffered, a failed
 * write may show only in Flush, so Failure is conclusive only after it.
 */
#include "identify_output.h"

#include "platform/display_format.h"
#include "platform/printed_name.h"
#include "platform/system_error.h"

#include <QFile>
#include <cerrno>
#include <cstdio>

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QByteArray IdentifyLine(const HashedFile& file, const std::optional<IdentifiedItem>& item) {
    QByteArray line = file.path + ": ";
    if (item)
        line += "found: " +
                EscapedControls(
                    QStringLiteral("%1 (%2, %3)").arg(item->name, item->type, item->language), true)
                    .toUtf8();
    else
        line += "not found";
    // PrintedName works on the finished line, path and texts at once, and the line feed is added
    // after it so that it stays a real one. An escaped line starts with a backslash.
    bool escaped = false;
    line = PrintedName(line, &escaped);
    return (escaped ? "\\" : "") + line + '\n';
}

QJsonObject IdentifyJson(const HashedFile& file, const std::optional<IdentifiedItem>& item) {
    const FileHashResult& hash = file.result;
    QJsonObject object{{QStringLiteral("path"), QFile::decodeName(file.path)},
                       {QStringLiteral("size"), qint64(hash.size)},
                       {QStringLiteral("sha1"), Text(hash.sha1)},
                       {QStringLiteral("crc"), Text(hash.isoCrc)},
                       {QStringLiteral("ed2k"), Text(hash.fileId)},
                       {QStringLiteral("found"), item.has_value()}};
    if (item) {
        object.insert(QStringLiteral("name"), item->name);
        object.insert(QStringLiteral("type"), item->type);
        object.insert(QStringLiteral("language"), item->language);
        // QJsonValue has no unsigned integer type, so the 32-bit LCID goes in as qint64, which
        // holds its full range.
        object.insert(QStringLiteral("lcid"), qint64(item->lcid));
    }
    return object;
}

void Output::Write(const QByteArray& bytes) {
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) &&
        reason_.isEmpty())
        reason_ = SystemErrorText(errno);
}

void Output::Flush() {
    if (std::fflush(stdout) != 0 && reason_.isEmpty())
        reason_ = SystemErrorText(errno);
}
