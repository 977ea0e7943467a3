#include "commands.h"
#include "file_hashing.h"
#include "identify_catalogue.h"
#include "identify_output.h"
#include "input_paths.h"

#include "platform/printed_name.h"
#include "platform/program_folder.h"
#include "platform/regular_file.h"
#include "submission/submit_list.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

namespace {

// Beside 0 (every file found) and 2 (a usage error): some file is not in the
// catalogue, or something could not be done (a file or folder that cannot be
// read, the cache, the list, the output), which says more than "not found".
constexpr int kSomeNotFound = 1;
constexpr int kFailed = 3;

// A message about a path prints its bytes, escaped as the output lines are.
void TellPathFailure(const QByteArray& path, const QString& reason) {
    bool escaped = false;
    const QByteArray name = PrintedName(path, &escaped);
    std::fprintf(stderr, "quillaby-cli identify: %s: %s\n", name.constData(),
                 reason.toUtf8().constData());
}

// Whether the list can be read as the list reads it (a missing one is empty).
// The run stops here when it cannot: the list would keep its lines beside it,
// which suits a window that keeps running, not a command that ends.
bool SubmitListReadable(const QString& path, QString* error) {
    QFile file;
    QString why;
    bool missing = false;
    if (!OpenRegularFileForReading(path, file, &why, &missing) && !missing) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, why);
        return false;
    }
    return SubmitList(path).LoadSubmitList(error);
}

// Appends a line for each of `values` to the list, read again first so that
// lines the window added while the files were hashed are kept. The list adds
// each line in one piece and never twice.
bool AppendToSubmitList(const QString& path, const QStringList& values, QString* error) {
    SubmitList list(path);
    if (!list.LoadSubmitList(error))
        return false;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!list.AddSubmitLine(values.at(i), error)) {
            *error += QStringLiteral(" (%1 of %2 files not found were added to %3)")
                          .arg(i)
                          .arg(values.size())
                          .arg(path);
            return false;
        }
    }
    return true;
}

struct Told {
    bool failed = false;
    bool someNotFound = false;
    QStringList notFound; // the list's values of each
    QJsonArray documents; // with --json
};

// Hashes the files and tells each as it comes: a line, or a JSON object kept
// for the one document.
void TellFiles(const QList<QByteArray>& files, IdentifyCatalogue& catalogue, bool json, Output& out,
               Told* told) {
    HashFilesInOrder(
        files,
        [&](const HashedFile& file) {
            const FileHashResult& hash = file.result;
            if (hash.status != FileHashResult::Status::Done) {
                TellPathFailure(file.path, QString::fromStdString(hash.error));
                told->failed = true;
                return;
            }
            const QString sha1 = QString::fromStdString(hash.sha1);
            const QString crc = QString::fromStdString(hash.isoCrc);
            const std::optional<IdentifiedItem> item = catalogue.Find(sha1, crc);
            if (!item) {
                told->someNotFound = true;
                told->notFound << SubmitValuesText(sha1, crc, QString::fromStdString(hash.fileId),
                                                   qint64(hash.size));
            }
            if (json)
                told->documents.append(IdentifyJson(file, item));
            else
                out.Write(IdentifyLine(file, item));
        },
        [&] { out.Flush(); });
}

int RunIdentify(const CliInvocation& args) {
    const QString command = args.Command().name;
    // The cache the window reads, unless another is named.
    Info info;
    info.SetUp(ProgramFolder(), QString());
    if (args.Has(QStringLiteral("cache")))
        info.LocalCachePath = QFileInfo(args.Value(QStringLiteral("cache"))).absoluteFilePath();
    IdentifyCatalogue catalogue;
    QString error;
    if (!catalogue.Load(info, &error)) {
        CliFail(command, error);
        return kFailed;
    }
    const QString listPath = args.Value(QStringLiteral("submit-list"));
    if (!listPath.isEmpty() && !SubmitListReadable(listPath, &error)) {
        CliFail(command, error);
        return kFailed;
    }

    Told told;
    const QList<QByteArray> files =
        InputFiles(args.PositionalBytes(), [&](const QByteArray& folder, const QString& reason) {
            TellPathFailure(folder, reason);
            told.failed = true;
        });
    const bool json = args.Has(QStringLiteral("json"));
    Output out;
    TellFiles(files, catalogue, json, out, &told);
    if (json)
        out.Write(QJsonDocument(QJsonObject{{QStringLiteral("cache"), info.LocalCachePath},
                                            {QStringLiteral("files"), told.documents}})
                      .toJson(QJsonDocument::Indented));
    out.Flush();
    if (!out.Failure().isEmpty()) {
        CliFail(command, QStringLiteral("cannot write the output: %1").arg(out.Failure()));
        told.failed = true;
    }
    if (!listPath.isEmpty() && !told.notFound.isEmpty() &&
        !AppendToSubmitList(listPath, told.notFound, &error)) {
        CliFail(command, error);
        told.failed = true;
    }
    return told.failed ? kFailed : told.someNotFound ? kSomeNotFound : 0;
}

} // namespace

CliCommand IdentifyCommand() {
    return {QStringLiteral("identify"),
            QStringLiteral("tell for each file whether the catalogue cache holds it"),
            {{QStringLiteral("cache"), QStringLiteral("FILE"),
              QStringLiteral("the catalogue cache to look in (default: the client's own)")},
             {QStringLiteral("json"), {}, QStringLiteral("print one JSON document instead")},
             {QStringLiteral("submit-list"), QStringLiteral("FILE"),
              QStringLiteral("append the files not found to this Submit.list")}},
            QStringLiteral("PATH..."),
            1,
            -1,
            RunIdentify};
}
