#pragma once

// Shared pieces of the backup tests: a removable drive whose disks are swapped, station databases
// of a chosen size, and a folder whose disk runs full.
#include "TestSupport.h"
#include "backup/DiskSet.h"
#include "database/Database.h"
#include "database/DurableFile.h"
#include "database/Template.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace kvt::test {

// A removable drive: the folder `path()` holds the files of the disk that was inserted last; taking
// a disk out moves its files back onto that disk. A disk is in the drive from its insertion to its
// ejection (the folder stands for a mount point).
class TestDrive {
public:
    explicit TestDrive(int disks) {
        QDir(m_root.path()).mkpath(QStringLiteral("drive"));
        for (int k = 1; k <= disks; ++k)
            QDir(m_root.path()).mkpath(QStringLiteral("disk%1").arg(k));
        backup::setDiskInDriveCheck([this](const QString& drive) {
            return QDir(drive).canonicalPath() == QDir(path()).canonicalPath() && m_current > 0;
        });
    }
    ~TestDrive() { backup::setDiskInDriveCheck({}); }
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;
    QString path() const { return m_root.filePath(QStringLiteral("drive")); }
    QString diskPath(int k) const { return m_root.filePath(QStringLiteral("disk%1").arg(k)); }
    int current() const { return m_current; }

    void insert(int k) {
        eject();
        moveFiles(diskPath(k), path());
        m_current = k;
    }
    void eject() {
        if (m_current > 0)
            moveFiles(path(), diskPath(m_current));
        m_current = 0;
    }
    // The files of disk k (the drive's when it is inserted).
    QStringList files(int k) const {
        return QDir(k == m_current ? path() : diskPath(k)).entryList(QDir::Files, QDir::Name);
    }
    QByteArray read(int k, const QString& name) const {
        QFile f(QDir(k == m_current ? path() : diskPath(k)).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    static void moveFiles(const QString& from, const QString& to) {
        for (const QString& name : QDir(from).entryList(QDir::Files))
            QFile::rename(QDir(from).filePath(name), QDir(to).filePath(name));
    }
    QTemporaryDir m_root;
    int m_current = 0;
};

// The operator at the drive: inserts the scripted disks in turn and answers "another disk?".
class ScriptedDisks : public backup::DiskPrompt {
public:
    explicit ScriptedDisks(TestDrive& drive, QList<int> inserts = {}) : m_drive(drive), inserts(inserts) {}
    bool insertDisk(int disk, int disks) override {
        asked << disk;
        announced << disks;
        if (inserts.isEmpty())
            return false;
        m_drive.insert(inserts.takeFirst());
        return true;
    }
    bool wrongDisk(int wanted, const std::optional<backup::DiskDat>& found) override {
        refused << wanted;
        refusedFound << (found ? found->disk : -1);
        return retry.isEmpty() ? false : retry.takeFirst();
    }
    bool noDisk(int disk) override {
        empty << disk;
        return retryEmpty.isEmpty() ? false : retryEmpty.takeFirst();
    }

private:
    TestDrive& m_drive;

public:
    QList<int> inserts;
    QList<bool> retry;
    QList<int> asked;
    QList<int> announced;
    QList<int> refused;
    QList<int> refusedFound;
    QList<bool> retryEmpty;
    QList<int> empty;
};

inline QByteArray randomBytes(qint64 size, quint32 seed = 17) {
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator r(seed);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(r.generate() & 0xff);
    return b;
}

inline bool writeFile(const QString& path, const QByteArray& contents) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A station database with `suppliers` suppliers carrying long notes (about 1 kB each).
inline void makeStation(const QString& path, int suppliers) {
    createStationTemplate(path);
    Database db = Database::open(path, Database::Mode::ReadWrite);
    Transaction tx(db);
    Statement ins =
        db.prepare(QStringLiteral("INSERT INTO Adressen (Nummer, Name, Anmerkung) VALUES (?, ?, ?)"));
    for (int n = 1; n <= suppliers; ++n) {
        ins.bind(1, n)
            .bind(2, QStringLiteral("Lieferant %1").arg(n))
            .bind(3, QString(900, QChar('a' + n % 26)));
        ins.exec();
        ins.reset();
    }
    tx.commit();
}

inline qint64 supplierCount(const QString& path) {
    Database db = Database::open(path, Database::Mode::ReadOnly);
    Statement n = db.prepare(QStringLiteral("SELECT count(*) FROM Adressen"));
    n.step();
    return n.int64(0);
}

// A folder on a disk of the given size: files written there with the station's durable writes fail
// with ENOSPC where the disk would be full.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes) { setDiskSpaceForTest(m_dir.path(), bytes); }
    ~SmallDisk() { setDiskSpaceForTest(QString(), 0); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace kvt::test
