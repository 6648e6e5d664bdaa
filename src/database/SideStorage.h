#pragma once

#include "database/Database.h"

#include <QString>
#include <QStringList>

namespace kvt {

// Storage that the station keeps beside its own tables: tables added to kvt420.mdb and files attached
// beside it (for example the weight traces). None of it belongs to the station schema or its version:
// the upgrade, the takeover and the template leave it alone, and every opening of the working database
// creates what is missing. Parts are registered once at start by the subsystems that own them.
namespace sidestorage {

// A file beside kvt420.mdb, attached to the working connection under `alias`, so that its rows commit
// in the same transaction as the station's own.
struct SideFile {
    QString alias;    // schema name in SQL ("trc")
    QString fileName; // name in the station folder ("kvt420.trc")
};

// A table, view or index: `schema` is "main" or the alias of a side file; `statements` create it and
// must be idempotent (CREATE ... IF NOT EXISTS).
struct SideTable {
    QString schema;
    QString name;
    QStringList statements;
};

void addFile(const SideFile& file);
void addTable(const SideTable& table);
// Forgets every registered part (tests).
void clearForTest();

// Attaches the side files that lie beside `db`'s file (created empty when missing) and creates the
// missing tables. Safe to call on every opening; does nothing on a read-only connection.
// Throws DbError.
void prepare(Database& db, bool writable = true);

// The side files registered, as paths beside the given station database file (for backup and restore).
QStringList filesBeside(const QString& databasePath);

} // namespace sidestorage
} // namespace kvt
