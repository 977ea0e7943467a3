#pragma once

#include "submission/submit_handling.h"

#include <QString>
#include <memory>
#include <vector>

class ServerConnection;

// What happened to a line reported with code 50.
enum class SubmitOutcome { KnownItem, SubmittedBefore, Submitted, SetAside };

// One line of the list on its way to the server.
struct SubmitLine {
    QString line;
    SubmitFileInfo fields;
    SubmitOutcome outcome = SubmitOutcome::SetAside;
    QString reason; // why it was set aside
};

// The server's side of a submission: it owns the connection, opened on first
// use, and speaks its dialect, so that the worker deals in lines only.
class SubmissionStore {
public:
    explicit SubmissionStore(QString connectionString);
    ~SubmissionStore();
    SubmissionStore(const SubmissionStore&) = delete;
    SubmissionStore& operator=(const SubmissionStore&) = delete;

    // Decides the outcome of every line: one look-up in [Item], one in
    // [SubmitFile] and one insert of the rest; line by line only when the
    // server refuses that insert. Throws ServerError when the server cannot
    // be asked; then nothing of the lines was inserted.
    void Submit(std::vector<SubmitLine>& lines);

private:
    ServerConnection& Server();
    void SubmitEach(const std::vector<SubmitLine*>& lines);
    SubmitOutcome SubmitOne(const SubmitFileInfo& line);
    std::vector<SubmitLine*> Unknown(const std::vector<SubmitLine*>& lines);
    std::vector<SubmitLine*> Fresh(const std::vector<SubmitLine*>& lines);

    QString connectionString_;
    std::unique_ptr<ServerConnection> server_;
};
