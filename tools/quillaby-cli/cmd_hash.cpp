#include "commands.h"

#include "browser/ed2k_link.h"
#include "hashing/file_hasher.h"

#include <cstdio>
#include <string>

namespace {

int RunHash(const CliInvocation& args) {
    const bool link = args.Has(QStringLiteral("link"));
    int status = 0;
    for (const QByteArray& file : args.PositionalBytes()) {
        FileHashParams params;
        params.path = file.toStdString();
        const FileHashResult result = HashFile(params);
        if (result.status != FileHashResult::Status::Done) {
            std::fprintf(stderr, "quillaby-cli: %s: %s\n", params.path.c_str(),
                         result.error.c_str());
            status = 1;
            continue;
        }
        if (link) {
            const qsizetype slash = file.lastIndexOf('/');
            std::printf("ed2k://|file|%s|%llu|%s|/\n",
                        Ed2kLinkName(file.mid(slash + 1)).constData(),
                        static_cast<unsigned long long>(result.size), result.fileId.c_str());
        } else {
            std::printf("%s %s %s %llu %s\n", result.sha1.c_str(), result.isoCrc.c_str(),
                        result.fileId.c_str(), static_cast<unsigned long long>(result.size),
                        params.path.c_str());
        }
        std::fflush(stdout);
    }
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
