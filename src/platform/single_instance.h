#pragma once

#include "platform/posix/unique_fd.h"

#include <QString>

// Where the instance's lock and socket live: `folder` when given, else the
// user's runtime folder, else a folder of the user's own in the temporary
// folder; empty when there is none to be had.
QString InstanceFolder(const QString& folder = QString());

// Keeps one running instance per user: a lock file named after `name` in the
// user's runtime folder, held with a kernel lock for the life of the process.
// The kernel drops the lock when its owner ends, however it ends, so only a
// live instance keeps another one out; whatever a crash leaves in the file is
// of no account and the file is simply taken over.
class SingleInstance {
public:
    // `folder`: see InstanceFolder.
    explicit SingleInstance(const QString& name, const QString& folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another live process holds the lock.
    bool IsFirst() const { return first_; }
    // Why the lock could not be used (the program then runs anyway); empty
    // when it could.
    const QString& Problem() const { return problem_; }

private:
    UniqueFd fd_;
    bool first_ = true;
    QString problem_;
};
