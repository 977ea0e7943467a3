#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// One line of the submission list cut into its fields.
struct SubmitFileInfo {
    QString Line;
    QString SHA1;
    QString ISOCRC;
    QString FileID;
    QString FileSize;
    QString Verify;
};

// Cuts a line by position: Verify 1-40, SHA1 42-81, ISOCRC 83-90, FileID
// 92-123, FileSize 125 to the end; a short line yields short or empty fields.
SubmitFileInfo ParseSubmitLine(const QString& line);

// SHA-1 fingerprint of "SHA1,ISOCRC,FILEID,SIZE" as 40 upper-case hex digits.
QString SubmitVerify(const QString& text);

// The files that finished hashing and wait to be looked up on the server,
// mirrored in `Submit.list` after every change. Lives on the window's thread.
class SubmitList {
public:
    explicit SubmitList(QString path = QString()) : path_(std::move(path)) {}

    void SetPath(const QString& path) { path_ = path; }
    const QString& Path() const { return path_; }

    // Every mutating call saves at once; a failed save keeps the lines in
    // memory, leaves the previous file whole and returns false with a reason.
    bool LoadSubmitList(QString* error = nullptr);
    bool PurgeSubmitList(QString* error = nullptr);
    bool AddSubmitLine(const QString& text, QString* error = nullptr);
    bool RemoveFirstSubmitLine(QString* error = nullptr);
    bool DeleteSubmitListFile(QString* error = nullptr);

    // For the owning thread.
    const QStringList& Lines() const { return lines_; }

    // Also safe from the submission worker while the owner changes the list.
    int Count() const;
    QString FirstLine() const;

private:
    bool Save(QString* error);

    QString path_;
    QStringList lines_;
    mutable QMutex mutex_; // guards lines_ against the worker's reads
};
