// Runs the fuzz target without libFuzzer, over the files given (or the files
// of the folders given) and over damaged copies of each: cut at a spread of
// lengths, and with single bytes flipped. The target aborts on a finding.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const QByteArray& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()),
                           size_t(input.size()));
}

// The input, then 24 cuts and 24 flipped bytes spread over it.
int RunWithDamage(const QByteArray& seed) {
    Run(seed);
    int runs = 1;
    const qsizetype n = seed.size();
    for (int i = 0; i < 24 && n > 0; ++i) {
        const qsizetype at = n * i / 24;
        Run(seed.left(at));
        QByteArray flipped = seed;
        flipped[at] = char(flipped[at] ^ (1 << (i % 8)));
        Run(flipped);
        runs += 2;
    }
    return runs;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QStringList files{path};
        if (QFileInfo(path).isDir()) {
            files.clear();
            for (const QString& name : QDir(path).entryList(QDir::Files, QDir::Name))
                files << QDir(path).filePath(name);
        }
        for (const QString& file : files) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "fuzz_replay: cannot read %s\n", qPrintable(file));
                return 1;
            }
            runs += RunWithDamage(f.readAll());
        }
    }
    if (runs == 0) {
        std::fprintf(stderr, "fuzz_replay: no input\n");
        return 1;
    }
    std::printf("fuzz_replay: %d inputs, no finding\n", runs);
    return 0;
}
