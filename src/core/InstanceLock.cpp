/*
 * A flock on an open descriptor marks the folder as taken. The descriptor is kept after success,
 * and closing it in the destructor gives the lock back. The file stays behind, because the lock
 * counts and not the file's existence.
 */
#include "core/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvt {

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::Result InstanceLock::take(const QString& folder) {
    // A repeated call succeeds at once, without looking at the folder passed.
    if (m_fd >= 0)
        return Result::Taken;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName()));
    // Group-writable, so that every station user can take it in a shared station folder.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::HeldByAnother;
        m_error = QString::fromLocal8Bit(std::strerror(err));
        return Result::Failed;
    }
    m_fd = fd;
    m_error.clear();
    return Result::Taken;
}

} // namespace kvt
