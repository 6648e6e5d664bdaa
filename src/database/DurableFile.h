#pragma once

#include <QString>

namespace kvt {

// A failing file operation: the file it concerns, the platform's error number and description.
struct FileError {
    QString file; // native path
    int number = 0;
    QString description;

    bool diskFull() const;
    // "<file>: <description>", for messages and log lines.
    QString text() const;
    static FileError fromErrno(int number, const QString& path);
};

// A file read with the platform's error numbers (a medium pulled mid-read gives EIO, not a short file).
class ReadFile {
public:
    // Throws FileError.
    explicit ReadFile(const QString& path);
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    qint64 size() const { return m_size; }
    // Reads exactly `length` bytes at `offset` into `buffer`. Throws FileError (a short file too).
    void readAt(qint64 offset, char* buffer, qint64 length);

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
};

// A new file written piece by piece and made durable by finish(); nothing is renamed.
class DurableWriter {
public:
    // Creates or truncates the file. Throws FileError.
    explicit DurableWriter(const QString& path);
    // Closes an unfinished file (it stays as far as written).
    ~DurableWriter();
    DurableWriter(const DurableWriter&) = delete;
    DurableWriter& operator=(const DurableWriter&) = delete;

    void append(const char* data, qint64 length);
    // Copies `length` bytes of `source` from `offset`.
    void appendFrom(ReadFile& source, qint64 offset, qint64 length);
    qint64 written() const { return m_written; }
    // Syncs the contents to the disk and closes. Throws FileError.
    void finish();

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_written = 0;
    qint64 m_space = -1; // bytes this file may take before the disk is full; -1: no limit set
};

// A full disk for tests that cannot mount a small one: a file that DurableWriter writes into `folder`
// (or below it) takes at most `bytes` bytes; the write that would go further fails with ENOSPC after
// writing what fits, as on a full disk. An empty folder ends it.
void setDiskSpaceForTest(const QString& folder, qint64 bytes);

// Writes `source` into `target` (created or replaced in place) and syncs it. Throws FileError.
void writeDurableCopy(const QString& source, const QString& target);
// Puts the finished file `temp` in place of `target` in one step and syncs the folder, so that
// after a power cut `target` is either the old or the new file, whole. Throws FileError.
void renameInto(const QString& temp, const QString& target);
// Makes a file's contents durable (a file written by someone else). Throws FileError.
void syncFile(const QString& path);
// Makes the folder's entries (a new or renamed file) durable; false when it cannot.
bool syncFolder(const QString& folder);

} // namespace kvt
