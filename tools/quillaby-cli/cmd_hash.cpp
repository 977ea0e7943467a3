#include "commands.h"

#include "hashing/file_hasher.h"

#include <cstdio>
#include <string>

namespace {

// The file name as it may stand in a link: '|' separates the link's fields and
// '%' starts an escape, so both are escaped, as are control characters.
std::string LinkName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string out;
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '|' || byte == '%' || byte < 0x20 || byte == 0x7F) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out;
}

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
            std::printf("ed2k://|file|%s|%llu|%s|/\n", LinkName(params.path).c_str(),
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
