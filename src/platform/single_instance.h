#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// Keeps one running instance per user: a lock file named after `name` in the
// user's runtime folder, held for the life of the process. A lock left behind
// by a crashed process is recognised by its dead owner and taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);

    // False when another live process of this user holds the lock.
    bool IsFirst() const { return first_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool first_ = false;
};
