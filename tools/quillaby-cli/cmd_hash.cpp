#include "commands.h"

#include "browser/ed2k_link.h"
#include "hashing/file_hasher.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Files are hashed a window at a time by one thread per core and printed in
// the order given: a run over many small files uses every core, a large file
// uses two threads of its own, and memory stays bounded by the window.
constexpr size_t kWindow = 256;

struct Hashed {
    QByteArray path;
    FileHashResult result;
};

void HashWindow(std::vector<Hashed>& window) {
    const unsigned threads =
        std::max(1u, std::min(std::thread::hardware_concurrency(), unsigned(window.size())));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < window.size(); i = next++) {
            FileHashParams params;
            params.path = window[i].path.toStdString();
            window[i].result = HashFile(params);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

// A file name as sha1sum prints it, so that no name can forge a line: one
// holding a backslash, a line feed or a carriage return is written with
// "\\\\", "\\n" and "\\r", and its line starts with a backslash.
QByteArray PrintedName(const QByteArray& name, bool* escaped) {
    *escaped = name.contains('\\') || name.contains('\n') || name.contains('\r');
    if (!*escaped)
        return name;
    QByteArray out;
    out.reserve(name.size() + 8);
    for (const char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

int RunHash(const CliInvocation& args) {
    const bool link = args.Has(QStringLiteral("link"));
    const QList<QByteArray>& files = args.PositionalBytes();
    int status = 0;
    std::vector<Hashed> window;
    for (qsizetype start = 0; start < files.size(); start += qsizetype(kWindow)) {
        window.clear();
        for (qsizetype i = start; i < files.size() && i < start + qsizetype(kWindow); ++i)
            window.push_back({files.at(i), {}});
        HashWindow(window);
        for (const Hashed& file : window) {
            const FileHashResult& result = file.result;
            bool escaped = false;
            const QByteArray name = PrintedName(file.path, &escaped);
            if (result.status != FileHashResult::Status::Done) {
                std::fprintf(stderr, "quillaby-cli: %s: %s\n", name.constData(),
                             result.error.c_str());
                status = 1;
                continue;
            }
            if (link) {
                const qsizetype slash = file.path.lastIndexOf('/');
                const QByteArray linkLine =
                    Ed2kFileLink(file.path.mid(slash + 1), QByteArray::number(result.size),
                                 QByteArray::fromStdString(result.fileId)) +
                    '\n';
                std::fwrite(linkLine.constData(), 1, size_t(linkLine.size()), stdout);
            } else {
                std::printf("%s%s %s %s %llu %s\n", escaped ? "\\" : "", result.sha1.c_str(),
                            result.isoCrc.c_str(), result.fileId.c_str(),
                            static_cast<unsigned long long>(result.size), name.constData());
            }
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
