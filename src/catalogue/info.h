#pragma once

#include "catalogue/build_version.h"
#include "catalogue/version.h"

#include <QString>

// The one record of program state that the window and the workers share.
// The server fields are written and read on the window's thread only: the
// update check stores them and the download copies them through their
// report sink (WorkerReportSink::CallOrRun).
class Info {
public:
    static constexpr const char* BuiltInApplicationVersion = QUILLABY_VERSION;
    static constexpr const char* BuiltInDatabaseVersion = "1.0.0.12";

    Version ApplicationVersion; // this client
    Version DatabaseVersion;    // the catalogue format this client reads
    double DatabaseUpdate = 0;  // date of the loaded catalogue
    Version ServerApplicationVersion;
    Version ServerDatabaseVersion;
    double ServerDatabaseUpdate = 0;
    QString ConnectionString; // the configured server setting, never shown
    QString ApplicationUpdateLink;
    QString HelpLink;
    qint32 LanguageID = 0;
    QString ProgramDirectory; // ends with the path separator
    QString SubmitListPath;
    QString LocalCachePath;

    // Fills the built-in versions and the paths under `programDirectory`.
    void SetUp(const QString& programDirectory, const QString& connectionString) {
        ApplicationVersion.Parse(QString::fromLatin1(BuiltInApplicationVersion));
        DatabaseVersion.Parse(QString::fromLatin1(BuiltInDatabaseVersion));
        ConnectionString = connectionString;
        ProgramDirectory = programDirectory;
        if (!ProgramDirectory.isEmpty() && !ProgramDirectory.endsWith(QLatin1Char('/')))
            ProgramDirectory += QLatin1Char('/');
        SubmitListPath = ProgramDirectory + QStringLiteral("Submit.list");
        LocalCachePath = ProgramDirectory + QStringLiteral("LocalCache.db");
    }
};
