#pragma once

#include <QString>

namespace kvt {

// One program per station folder: an exclusive lock on the lock file there, held while the program runs
// and released by the kernel however the program ends (a crash or a power cut leaves no stale lock).
// Two programs on one kvt420.mdb and the same serial ports would fight over both.
class InstanceLock {
public:
    enum class Result { Taken, HeldByAnother, Failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of the folder, creating the lock file when missing; error() tells why it failed.
    Result take(const QString& folder);
    bool held() const { return m_fd >= 0; }
    QString error() const { return m_error; }

    static QString fileName() { return QStringLiteral("kvt420.lock"); }

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace kvt
