/*
 * Keeps a process-wide list of side files and side tables and applies it to a database connection.
 * Subsystems register their parts through addFile and addTable; prepare then attaches the files
 * and creates what is missing, so a part has to be registered before the opening that needs it.
 */
#include "database/SideStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

namespace kvt::sidestorage {
namespace {

struct Registry {
    QList<SideFile> files;
    QList<SideTable> tables;
};

Registry& registry() {
    // Built on first use, so registering works even during static initialisation of another source
    // file.
    static Registry r;
    return r;
}

bool isAttached(Database& db, const QString& alias) {
    Statement list = db.prepare(QStringLiteral("PRAGMA database_list"));
    while (list.step())
        if (list.text(1).compare(alias, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

void addFile(const SideFile& file) {
    // The first registration of an alias wins; a repeated one is dropped even if its file name
    // differs.
    for (const SideFile& f : std::as_const(registry().files))
        if (f.alias == file.alias)
            return;
    registry().files.append(file);
}

void addTable(const SideTable& table) {
    // Schema and name together form the key, so "main" and a side file may each hold a table of
    // the same name.
    for (const SideTable& t : std::as_const(registry().tables))
        if (t.schema == table.schema && t.name == table.name)
            return;
    registry().tables.append(table);
}

void clearForTest() {
    // Files already attached to an open connection stay attached.
    registry() = Registry{};
}

QStringList filesBeside(const QString& databasePath) {
    QStringList paths;
    const QFileInfo info(databasePath);
    for (const SideFile& f : std::as_const(registry().files))
        paths << info.dir().filePath(f.fileName);
    return paths;
}

void prepare(Database& db, bool writable) {
    if (!writable || !db.isOpen())
        return;
    const QFileInfo info(db.path());
    // Attaching comes before the table check, which reads the sqlite_master of each alias.
    for (const SideFile& f : std::as_const(registry().files)) {
        if (isAttached(db, f.alias))
            continue;
        const QString path = info.dir().filePath(f.fileName);
        // The working connection may not create files: an absent side file is made first.
        if (!QFileInfo::exists(path))
            Database::open(path, Database::Mode::Create).close();
        Statement attach = db.prepare(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ''").arg(quoted(f.alias)));
        attach.bind(1, path);
        attach.exec();
    }
    bool missing = false;
    for (const SideTable& t : std::as_const(registry().tables)) {
        Statement exists = db.prepare(
            QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE name = ?").arg(quoted(t.schema)));
        exists.bind(1, t.name);
        if (!exists.step())
            missing = true;
    }
    // With everything present no write transaction is opened.
    if (!missing)
        return;
    // One missing table runs the statements of all of them, hence the need for IF NOT EXISTS; the
    // commit comes only after the last has succeeded.
    Transaction tx(db);
    for (const SideTable& t : std::as_const(registry().tables))
        for (const QString& sql : t.statements)
            db.exec(sql);
    tx.commit();
}

} // namespace kvt::sidestorage
