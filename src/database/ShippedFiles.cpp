/*
 * Brings a station folder up to date with the files shipped beside the program and collects the
 * outcome in one InstallResult. installShippedFiles decides whether the station is new and passes
 * each database to installDatabase and the report projects to installReports. Databases are judged
 * by their generation stamp and format, report projects by their SHA-256 digest. Both ways end
 * alike: a file to be replaced is first renamed by keepAside, then copyFileAtomically puts the
 * shipped one in its place.
 */
#include "database/ShippedFiles.h"

#include "core/ProgramFolder.h"
#include "database/Database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdio>
#include <unistd.h>

namespace kvt {

bool isJetFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(19);
    // The length 4 is given explicitly because the first byte is zero and a plain literal would
    // end there. The 4 bytes and the 15 characters of the name make the 19 read; a shorter file
    // fails the size test.
    return head.size() == 19 && head.startsWith(QByteArray("\x00\x01\x00\x00", 4)) &&
           head.mid(4) == QByteArray("Standard Jet DB");
}

QString copyFileAtomically(const QString& source, const QString& target) {
    // The temporary file lies in the target's own folder, since a rename is atomic only within one
    // file system.
    const QString tmp = target + QStringLiteral(".tmp");
    QFile::remove(tmp);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    while (!in.atEnd()) {
        // Chunks of 1 MiB keep memory use flat: a file of 3.5 MiB takes four reads. An empty chunk
        // counts as a failure only when the device reports an error.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFile::NoError)
            return in.errorString();
        if (out.write(chunk) != chunk.size()) {
            const QString err = out.errorString();
            out.close();
            QFile::remove(tmp);
            return err;
        }
    }
    // On the disk before the rename, so a power cut leaves the old or the complete new file.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        out.close();
        QFile::remove(tmp);
        return out.errorString();
    }
    out.close();
    // POSIX rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        return QStringLiteral("rename failed");
    }
    return QString();
}

namespace {

// The generation stamp the build writes into its databases; 0 when unreadable.
qint64 stamp(const QString& path) {
    try {
        Database db = Database::open(path, Database::Mode::ReadOnly);
        Statement st = db.prepare(QStringLiteral("PRAGMA user_version"));
        return st.step() ? st.int64(0) : 0;
    } catch (const DbError&) {
        return 0;
    }
}

QString keepAside(const QString& path, InstallResult& r) {
    // The format is read while the file still has its old name, so the suffix tells a Jet original
    // from an older file of our format.
    const QString aside = path + (isJetFile(path) ? QStringLiteral(".jet") : QStringLiteral(".alt"));
    // QFile::rename does not overwrite, so an earlier kept copy has to go first; only the latest
    // one per suffix remains.
    QFile::remove(aside);
    if (!QFile::rename(path, aside))
        return QStringLiteral("cannot keep %1 aside").arg(path);
    r.keptAside << QFileInfo(aside).fileName();
    return QString();
}

void installDatabase(const QString& name, const QString& shippedDir, const QString& stationDir,
                     bool copyWhenMissing, bool replaceWhenOlder, InstallResult& r) {
    const QString src = QDir(shippedDir).filePath(name);
    // A copy from another machine may carry the name in any letter case; a new file gets ours.
    const QString existing = stationFile(stationDir, name);
    const QString dst = QDir(stationDir).filePath(name);
    if (!QFile::exists(src))
        return;
    if (QFile::exists(existing)) {
        // Stamps 3 against a shipped 5 replace the file, 5 against 5 keep it. An unreadable file
        // counts as 0; the Jet test still replaces an old-format file when the shipped stamp is 0
        // too.
        if (!replaceWhenOlder || (stamp(existing) >= stamp(src) && !isJetFile(existing)))
            return;
        if (const QString err = keepAside(existing, r); !err.isEmpty()) {
            r.error = err;
            return;
        }
    } else if (!copyWhenMissing) {
        return;
    }
    if (const QString err = copyFileAtomically(src, dst); !err.isEmpty()) {
        r.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(dst), err);
        return;
    }
    r.actions << name;
}

// Lower-case hex, the form shippedDigests stores. A file that cannot be read gives an empty array,
// which installReports takes as a reason to leave it alone.
QByteArray digestOf(const QString& path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return hash.result().toHex();
}

// The digests of every project version the program has shipped ("shipped.sha256").
QSet<QByteArray> shippedDigests(const QDir& reports) {
    QSet<QByteArray> digests;
    QFile list(reports.filePath(QStringLiteral("shipped.sha256")));
    if (!list.open(QIODevice::ReadOnly))
        return digests;
    while (!list.atEnd()) {
        const QByteArray line = list.readLine().trimmed();
        // The digest is the first word of a line, the rest is ignored: "AB12 x.lst" is stored as
        // "ab12". Without the list the set stays empty, so existing projects are kept and just the
        // missing ones are copied.
        if (!line.isEmpty() && !line.startsWith('#'))
            digests.insert(line.split(' ').first().toLower());
    }
    return digests;
}

// Report projects: copied when missing; a station's copy that is one of the versions shipped
// before (nobody changed it) is replaced, the old copy kept beside it; a changed one is left alone.
void installReports(const QString& shippedReports, const QString& stationReports, InstallResult& r) {
    const QDir reports(shippedReports);
    if (!reports.exists())
        return;
    QDir().mkpath(stationReports);
    const QSet<QByteArray> shipped = shippedDigests(reports);
    for (const QString& name :
         reports.entryList({QStringLiteral("*.lst"), QStringLiteral("*.lbl")}, QDir::Files)) {
        const QString src = reports.filePath(name);
        const QString dst = QDir(stationReports).filePath(name);
        const QString action = QStringLiteral("Reporte/") + name;
        if (!QFile::exists(dst)) {
            // A new file, not a copy of the shipped file's mode: it stays writable for the station's group.
            if (copyFileAtomically(src, dst).isEmpty())
                r.actions << action;
            continue;
        }
        const QByteArray current = digestOf(dst);
        // Left alone are an unreadable copy, one already equal to the shipped project, and one
        // whose digest is not listed, which means it was changed at the station.
        if (current.isEmpty() || current == digestOf(src) || !shipped.contains(current))
            continue;
        if (const QString err = keepAside(dst, r); !err.isEmpty()) {
            r.error = err;
            return;
        }
        if (const QString err = copyFileAtomically(src, dst); !err.isEmpty()) {
            r.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(dst), err);
            return;
        }
        r.actions << action;
    }
}

} // namespace

InstallResult installShippedFiles(const QString& shippedDir, const QString& stationDir) {
    InstallResult r;
    // With one folder as both source and target, each file would be compared with and copied onto
    // itself.
    if (QFileInfo(shippedDir).canonicalFilePath() == QFileInfo(stationDir).canonicalFilePath())
        return r;
    // Settled before anything is copied: a station counts as new as long as it has no kvt420.mdb,
    // in any letter case.
    const bool newStation = !QFile::exists(stationFile(stationDir, QStringLiteral("kvt420.mdb")));
    installDatabase(QStringLiteral("texte.mdb"), shippedDir, stationDir, true, true, r);
    installDatabase(QStringLiteral("kvt420.neu"), shippedDir, stationDir, newStation, true, r);
    // Without replaceWhenOlder an existing kvt420.dat is never touched, whatever its stamp.
    installDatabase(QStringLiteral("kvt420.dat"), shippedDir, stationDir, newStation, false, r);

    installReports(QDir(shippedDir).filePath(QStringLiteral("Reporte")),
                   QDir(stationDir).filePath(QStringLiteral("Reporte")), r);
    return r;
}

} // namespace kvt
