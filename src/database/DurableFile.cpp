/*
 * Reads and writes files through the POSIX calls, so that failures keep their error number and
 * written data can be forced to the disk. A ReadFile supplies pieces at given offsets, a
 * DurableWriter appends them, and finish() syncs and closes. To replace a file whole, write a
 * temporary one, finish it, then call renameInto(); writeDurableCopy() overwrites its target
 * directly. The simulated disk limit is shared by the process and read once when a writer is
 * created.
 */
#include "database/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvt {

namespace {

constexpr qint64 ChunkSize = 1 << 20;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

struct TestDiskSpace {
    QString folder;
    qint64 bytes = 0;
};
TestDiskSpace g_testSpace;

qint64 spaceFor(const QString& path) {
    if (g_testSpace.folder.isEmpty())
        return -1;
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps a sibling from matching: with the folder /a/b, the file /a/b/x is
    // limited but /a/bc/x is not.
    return file.startsWith(g_testSpace.folder + QLatin1Char('/')) ? g_testSpace.bytes : -1;
}

} // namespace

bool FileError::diskFull() const {
    return number == ENOSPC || number == EDQUOT;
}

QString FileError::text() const {
    return file.isEmpty() ? description : file + QStringLiteral(": ") + description;
}

FileError FileError::fromErrno(int number, const QString& path) {
    return FileError{QDir::toNativeSeparators(path), number, QString::fromLocal8Bit(strerror(number))};
}

ReadFile::ReadFile(const QString& path) : m_path(path) {
    m_fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw FileError::fromErrno(errno, path);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        // Closing may overwrite errno, so the number is saved first.
        const int err = errno;
        ::close(m_fd);
        throw FileError::fromErrno(err, path);
    }
    // A folder can be opened for reading too and would fail only at the first read, so it is
    // refused here.
    if (S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        throw FileError::fromErrno(EISDIR, path);
    }
    m_size = qint64(st.st_size);
}

ReadFile::~ReadFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void ReadFile::readAt(qint64 offset, char* buffer, qint64 length) {
    qint64 done = 0;
    while (done < length) {
        // pread may deliver less than asked, hence the loop. It takes its own offset and leaves
        // the file position alone, so reads can come in any order.
        const ssize_t n = ::pread(m_fd, buffer + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, m_path);
        }
        if (n == 0) // the file got shorter under us
            throw FileError::fromErrno(EIO, m_path);
        done += n;
    }
}

void setDiskSpaceForTest(const QString& folder, qint64 bytes) {
    g_testSpace = {folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath()),
                   bytes};
}

DurableWriter::DurableWriter(const QString& path) : m_path(path), m_space(spaceFor(path)) {
    m_fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        throw FileError::fromErrno(errno, path);
}

DurableWriter::~DurableWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void DurableWriter::append(const char* data, qint64 length) {
    // With a limit of 100 bytes and 90 written, appending 20 is cut to 10; those are written and
    // counted, and then ENOSPC is thrown.
    const bool full = m_space >= 0 && m_written + length > m_space;
    if (full)
        length = m_space - m_written;
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, data + done, size_t(length - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, m_path);
        }
        done += n;
    }
    m_written += length;
    if (full)
        throw FileError::fromErrno(ENOSPC, m_path);
}

void DurableWriter::appendFrom(ReadFile& source, qint64 offset, qint64 length) {
    // The buffer is no larger than the request. 2.5 MiB are copied as two full chunks and one of
    // half a MiB.
    std::vector<char> buffer(size_t(qMin(length, ChunkSize)));
    for (qint64 done = 0; done < length;) {
        const qint64 n = qMin(length - done, ChunkSize);
        source.readAt(offset + done, buffer.data(), n);
        append(buffer.data(), n);
        done += n;
    }
}

void DurableWriter::finish() {
    const int fd = m_fd;
    // The descriptor is given up before anything can fail, so the destructor cannot close the same
    // number a second time.
    m_fd = -1;
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError::fromErrno(err, m_path);
    }
    // Some file systems report a delayed write error only on closing, so this result counts as
    // well.
    if (::close(fd) != 0)
        throw FileError::fromErrno(errno, m_path);
}

// The two paths must name different files, because creating the writer empties the target. A
// failure midway leaves the target incomplete.
void writeDurableCopy(const QString& source, const QString& target) {
    ReadFile in(source);
    DurableWriter out(target);
    out.appendFrom(in, 0, in.size());
    out.finish();
}

void renameInto(const QString& temp, const QString& target) {
    // rename() works only within one file system, so the temporary file belongs on the same one as
    // the target. Its contents must already be synced, since only the folder is synced here.
    if (::rename(encoded(temp).constData(), encoded(target).constData()) != 0)
        throw FileError::fromErrno(errno, target);
    syncFolder(QFileInfo(target).absolutePath());
}

void syncFile(const QString& path) {
    // Read access is enough: fsync covers the file's data no matter which descriptor wrote it.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError::fromErrno(errno, path);
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError::fromErrno(err, path);
    }
    ::close(fd);
}

bool syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace kvt
