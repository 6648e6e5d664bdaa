/*
 * Raises an existing station database from its stored version mark to the current one. The mark k
 * selects step k, whose new fields come from the schema; applying it adds the columns, fills them
 * and stores k + 1 in the same transaction. A failed step therefore leaves the file at the last
 * complete mark, and the next start resumes there. Database errors do not leave versionkontrolle:
 * they become notices, and their kind decides whether the program must end.
 */
#include "database/Upgrade.h"

#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "database/PasswordRecord.h"
#include "database/Schema.h"

#include <QDir>
#include <sqlcipher/sqlite3.h>

namespace kvt {

namespace {

QString mainFile(const QString& folder) {
    return QDir::toNativeSeparators(stationFile(folder, QStringLiteral("kvt420.mdb")));
}

// An error of the upgrade: the catalogue's text (German here; the window says it in the operator's
// language), two line feeds, the error number and the description.
Notice upgradeError(const QString& control, const QString& property, const QString& german,
                    const DbError& e) {
    // The error part is also handed over on its own, so that it can follow the catalogue's text in
    // another language unchanged.
    const QString tail =
        QStringLiteral("\n\n") + QString::number(e.code()) + QLatin1Char(' ') + e.message().trimmed();
    return Notice{MessageIcon::Error, Title::Bedienungsfehler,
                  german + tail,      CatalogueKey{QStringLiteral("global"), control, property},
                  QString(),          tail};
}

// The operator must learn which file could not be opened or written.
DbError naming(const DbError& e, const QString& folder) {
    // The code is kept, so the notice still shows the database's own error number.
    return DbError(e.code(), mainFile(folder) + QStringLiteral(": ") + e.message());
}

enum class ErrorKind { FieldExists, Locked, DiskOrOpen, Other };

// Works on the primary code, so extended codes such as the variants of SQLITE_IOERR fall into the
// same group.
ErrorKind kindOf(const DbError& e) {
    switch (e.primaryCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::Locked;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return ErrorKind::DiskOrOpen;
    case SQLITE_ERROR:
        // SQLite has no code of its own for a column that exists already; it reports the general
        // SQLITE_ERROR, and just the message text tells the cases apart.
        if (e.message().contains(QLatin1String("duplicate column name"), Qt::CaseInsensitive))
            return ErrorKind::FieldExists;
        return ErrorKind::Other;
    default:
        return ErrorKind::Other;
    }
}

// Maps an error of step k to its message; returns true when the program must end.
bool report(const DbError& e, int k, const QString& folder, UpgradeResult& r) {
    // Step k leads to mark k + 1, so a failure in step 5 is reported as the change to version 6.
    const QString target = QString::number(k + 1);
    switch (kindOf(e)) {
    case ErrorKind::FieldExists:
        r.notices << upgradeError(QStringLiteral("versionkontrolle"), QStringLiteral("fehler1"),
                                  QStringLiteral("Das Feld ist in der Datenbank bereits vorhanden; die "
                                                 "Anpassung der Datenbank wird abgebrochen."),
                                  e);
        // The start goes on with the database as the last complete step left it; the remaining
        // steps are not tried.
        return false;
    case ErrorKind::Locked:
        r.notices << Notice{MessageIcon::Information, Title::Information,
                            QStringLiteral("Für die Anpassung der Datenbank '") + mainFile(folder) +
                                QStringLiteral("' auf die Datenbankversion ") + target +
                                QStringLiteral(" muss das Programm beendet und neu gestartet werden.\n\n"
                                               "Diese Meldung kann auch mehrmals auftreten.")};
        return true;
    case ErrorKind::DiskOrOpen:
        r.notices << upgradeError(
            QStringLiteral("versionkontrolle"), QStringLiteral("fehler2"),
            QStringLiteral(
                "Die Datenbank kann nicht geöffnet oder geschrieben werden. Das Programm wird beendet."),
            naming(e, folder));
        return true;
    case ErrorKind::Other:
        break;
    }
    QString description = e.message().trimmed();
    // The text below adds its own full stop, so one at the end of the description would be
    // doubled.
    if (description.endsWith(QLatin1Char('.')))
        description.chop(1);
    r.notices << Notice{MessageIcon::Error, Title::Bedienungsfehler,
                        QStringLiteral("Bei der Anpassung der Datenbank '") + mainFile(folder) +
                            QStringLiteral("' auf die Datenbankversion ") + target +
                            QStringLiteral(" ist ein Fehler ") + QString::number(e.code()) +
                            QStringLiteral(" aufgetreten.\n\n") + description +
                            QStringLiteral(".\n\nDas Programm muss neu gestartet werden.")};
    return true;
}

// There is no NULL here: a field without an upgrade value gets 0, since an invalid QVariant
// converts to 0.
void bindValue(Statement& st, int index, const QVariant& v) {
    if (v.typeId() == QMetaType::QString)
        st.bind(index, v.toString());
    else
        st.bind(index, v.toLongLong());
}

// Thrown inside a step when its mark cannot be stored, so that the whole step is rolled back.
struct MarkNotStored {
    // Kept so that the notice can show the number and description of the failed write.
    DbError error;
};

// Needs a step with at least one field, because an UPDATE with an empty SET list is not valid SQL.
// SQLite rolls back ALTER TABLE like any other change, so leaving before the commit also removes
// the columns already added.
void applyStep(Database& db, const upgrade::Step& s) {
    Transaction tx(db);
    for (const FieldDef& f : s.fields)
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(s.table), schema::columnSql(f)));
    // The assignments and the bound values both follow the order of s.fields: for fields A and B
    // the text is "A" = ?, "B" = ? with parameters 1 and 2.
    QStringList sets;
    for (const FieldDef& f : s.fields)
        sets << quoted(f.name) + QStringLiteral(" = ?");
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoted(s.table), sets.join(QStringLiteral(", ")));
    // Only the first settings row is the station's; the master and delivery tables get every row.
    if (s.table == QLatin1String("Einstellungen"))
        sql += QStringLiteral(" WHERE rowid = (SELECT min(rowid) FROM \"Einstellungen\")");
    Statement up = db.prepare(sql);
    // valueFor runs once per field, not per row, so all rows the statement reaches get the same
    // value.
    for (int i = 0; i < s.fields.size(); ++i)
        bindValue(up, i + 1, upgrade::valueFor(s.fields[i]));
    up.exec();
    // The mark is written before the commit, so new fields and new mark become visible together.
    // Otherwise a crash in between would make the next start add the same columns again.
    // MarkNotStored is no DbError, which gives it a handler of its own in versionkontrolle.
    if (auto err = datenbankversionspeichern(db, s.number + 1))
        throw MarkNotStored{*err};
    tx.commit();
}

// Indexes of the lists and look-ups; a unique index that old data contradict is left out.
void ensureIndexes(Database& db) {
    // Runs outside the steps' transactions, one statement at a time, so an index left out takes
    // neither the upgrade nor the other indexes with it.
    for (const QString& sql : schema::indexSql()) {
        try {
            db.exec(sql);
        } catch (const DbError& e) {
            // SQLite answers CREATE UNIQUE INDEX with SQLITE_CONSTRAINT when rows hold duplicates.
            // Other errors go on to versionkontrolle.
            if (e.primaryCode() != SQLITE_CONSTRAINT)
                throw;
        }
    }
}

} // namespace

namespace upgrade {

// The first table with a field of this number wins, so all fields of one step must belong to the
// same table. A number that no field carries gives a step with an empty table name and no fields.
Step step(int number) {
    for (const TableDef& t : schema::tables()) {
        Step s{number, t.name, {}};
        for (const FieldDef& f : t.fields)
            if (f.step == number)
                s.fields << f;
        if (!s.fields.isEmpty())
            return s;
    }
    return Step{number, QString(), {}};
}

QVariant valueFor(const FieldDef& field) {
    if (field.name.startsWith(QLatin1String("Programmstatus")))
        return password::makeEmptyField();
    return field.upgradeValue;
}

// A null result means there is no mark to go by. Errors such as a locked or unreadable file are
// thrown on, so they are not mistaken for an unknown database.
std::optional<int> readVersion(Database& db) {
    try {
        Statement st = db.prepare(QStringLiteral("SELECT \"datenbankversion3\" FROM \"Einstellungen\" "
                                                 "ORDER BY rowid LIMIT 1"));
        if (!st.step() || st.isNull(0))
            return std::nullopt;
        return int(st.int16(0));
    } catch (const DbError& e) {
        // A settings table without the mark field is an unknown database: nothing to upgrade.
        if (e.primaryCode() == SQLITE_ERROR)
            return std::nullopt;
        throw;
    }
}

} // namespace upgrade

std::optional<DbError> datenbankversionspeichern(Database& db, int version) {
    try {
        Statement st = db.prepare(QStringLiteral("UPDATE \"Einstellungen\" SET \"datenbankversion3\" = ? "
                                                 "WHERE rowid = (SELECT min(rowid) FROM \"Einstellungen\")"));
        // The mark is narrowed to 16 bits, the width in which readVersion reads it.
        st.bind(1, qint64(qint16(version)));
        st.exec();
        return std::nullopt;
    } catch (const DbError& e) {
        return e;
    }
}

UpgradeResult versionkontrolle(const QString& programFolder) {
    UpgradeResult r;
    const QString path = stationFile(programFolder, QStringLiteral("kvt420.mdb"));
    Database db;
    std::optional<int> mark;
    // Opening and the first read share one handler, because SQLite may report an unreadable file
    // only when it is first read.
    try {
        db = Database::open(path, Database::Mode::ReadWrite);
        mark = upgrade::readVersion(db);
    } catch (const DbError& e) {
        r.notices << upgradeError(
            QStringLiteral("versionkontrolle"), QStringLiteral("fehler2"),
            QStringLiteral(
                "Die Datenbank kann nicht geöffnet oder geschrieben werden. Das Programm wird beendet."),
            naming(e, programFolder));
        r.endProgram = true;
        return r;
    }
    // A missing mark, one below 1 and one at or above the current version all leave the file
    // untouched, with both versions in the result at 0.
    if (!mark || *mark < 1 || *mark >= schema::CurrentVersion)
        return r;
    int k = *mark;
    r.fromVersion = r.toVersion = k;
    try {
        // A mark of 15 runs steps 15, 16 and 17 and ends at 18. k lives outside the try block so
        // that the handler still knows which step failed.
        for (; k < schema::CurrentVersion; ++k) {
            applyStep(db, upgrade::step(k));
            // Reached after the step's commit, so toVersion names a mark that is really stored.
            r.toVersion = k + 1;
        }
        ensureIndexes(db);
    } catch (const MarkNotStored& m) {
        r.notices << upgradeError(QStringLiteral("datenbankversionspeichern"), QStringLiteral("fehler"),
                                  QStringLiteral("Die Datenbankversion konnte nicht gespeichert werden."),
                                  m.error);
        // The step is rolled back whole; the start goes on at the last stored mark.
    } catch (const DbError& e) {
        r.endProgram = report(e, k, programFolder, r);
    }
    return r;
}

} // namespace kvt
