#include "commands.h"

#include "browser/ed2k_link.h"
#include "hashing/file_hasher.h"

#include <cstdio>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: quillaby-cli hash [--link] FILE...\n");
    return 2;
}

int RunHash(const QStringList& args) {
    bool link = false;
    QList<QByteArray> files;
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg == QLatin1String("--link")) {
            link = true;
        } else if (options && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            std::fprintf(stderr, "quillaby-cli hash: unknown option '%s'\n", qPrintable(arg));
            return Usage();
        } else {
            files << CliArgumentBytes(i);
        }
    }
    if (files.isEmpty())
        return Usage();

    int status = 0;
    for (const QByteArray& file : std::as_const(files)) {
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

const CliRegistrar registrar{
    {"hash", "hash [--link] FILE...   SHA1 ISO/CRC FILE-ID SIZE PATH, or ed2k links", RunHash}};

} // namespace
