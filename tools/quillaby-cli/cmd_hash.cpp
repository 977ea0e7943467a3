/*
 * Hashes the files named on the command line and prints a line for each, either the hashes with
 * size and path or an ed2k link. Paths stay bytes throughout, so names that are not valid text
 * work too.
 */
#include "commands.h"
#include "file_hashing.h"

#include "hashing/ed2k_link.h"
#include "platform/printed_name.h"

#include <cstdio>

namespace {

// A file that fails is told on stderr and sets `*status` to 1, which later successes do not reset;
// the other files are still printed.
void PrintHashed(const HashedFile& file, bool link, int* status) {
    const FileHashResult& result = file.result;
    bool escaped = false;
    const QByteArray name = PrintedName(file.path, &escaped);
    if (result.status != FileHashResult::Status::Done) {
        std::fprintf(stderr, "quillaby-cli: %s: %s\n", name.constData(), result.error.c_str());
        *status = 1;
        return;
    }
    if (link) {
        // The link carries the bare file name: "/srv/a.iso" gives "a.iso". Without a slash the
        // index is -1, and mid(0) takes the whole path.
        const qsizetype slash = file.path.lastIndexOf('/');
        const QByteArray linkLine =
            Ed2kFileLink(file.path.mid(slash + 1), QByteArray::number(result.size),
                         QByteArray::fromStdString(result.fileId)) +
            '\n';
        std::fwrite(linkLine.constData(), 1, size_t(linkLine.size()), stdout);
    } else {
        // A leading backslash marks a line whose name was escaped, as sha1sum does.
        std::printf("%s%s %s %s %llu %s\n", escaped ? "\\" : "", result.sha1.c_str(),
                    result.isoCrc.c_str(), result.fileId.c_str(),
                    static_cast<unsigned long long>(result.size), name.constData());
    }
}

int RunHash(const CliInvocation& args) {
    const bool link = args.Has(QStringLiteral("link"));
    int status = 0;
    // Printed in the order given, a window at a time.
    HashFilesInOrder(
        args.PositionalBytes(), [&](const HashedFile& file) { PrintHashed(file, link, &status); },
        [] { std::fflush(stdout); });
    return status;
}

} // namespace

CliCommand HashCommand() {
    return {QStringLiteral("hash"),
            QStringLiteral("print SHA1 ISO/CRC FILE-ID SIZE PATH for each file"),
            {{QStringLiteral("link"), {}, QStringLiteral("print each file's ed2k link instead")}},
            QStringLiteral("FILE..."),
            1,
            -1,
            RunHash};
}
