/*
 * Converts an old event log table into a new encrypted log and hands the takeover two closures for
 * it. logTakeover reads the password once and captures it by value, so write and append use the
 * same one after the call has returned. write goes through writeLog, which copies the rows in one
 * transaction; append adds lines to the log in the program folder.
 */
#include "log/LogTakeover.h"

#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "database/TableSource.h"
#include "log/EventLog.h"

#include <QDateTime>
#include <stdexcept>

namespace kvt::takeover {

qint64 writeLog(TableSource& source, const QString& target, const QString& password) {
    const QString table = findTable(source, QStringLiteral("Protokoll"));
    if (table.isEmpty())
        throw std::runtime_error("Die Tabelle Protokoll fehlt; die Datei ist kein Ereignisprotokoll.");
    const QStringList fields = {QStringLiteral("Status"), QStringLiteral("Benutzer"), QStringLiteral("Datum"),
                                QStringLiteral("Zeit"), QStringLiteral("Text")};
    // Source column of each field, negative when missing; only Text is required, the others are
    // then written as NULL.
    QList<int> at;
    for (const QString& f : fields)
        at << findColumn(source, table, f);
    if (at[4] < 0)
        throw std::runtime_error("Das Feld Protokoll.Text fehlt; die Datei ist kein Ereignisprotokoll.");

    EventLog::create(target, password);
    Database db = Database::open(target, Database::Mode::ReadWrite, EventLog::rawKey(target, password));
    Transaction tx(db);
    Statement ins =
        db.prepare(QStringLiteral("INSERT INTO \"Protokoll\" (\"Status\", \"Benutzer\", \"Datum\", "
                                  "\"Zeit\", \"Text\") VALUES (?, ?, ?, ?, ?)"));
    qint64 rows = 0;
    source.readRows(table, [&](const SourceRow& row) {
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant v = at[i] < 0 || at[i] >= row.size() ? QVariant() : row[at[i]];
            // The same QDateTime yields both forms: 5 March 2004, 14:07:09 becomes "20040305" for
            // Datum and "140709" for Zeit.
            if (v.isNull())
                ins.bindNull(i + 1);
            else if (v.typeId() == QMetaType::QDateTime)
                ins.bind(i + 1, v.toDateTime().toString(i == 2 ? QStringLiteral("yyyyMMdd")
                                                               : QStringLiteral("HHmmss")));
            else if (i == 0)
                ins.bind(i + 1, v.toLongLong());
            else
                ins.bind(i + 1, v.toString());
        }
        ins.exec();
        // SQLite takes new bindings only after a reset; the old values stay bound, so each field
        // is bound or nulled for every row.
        ins.reset();
        ++rows;
    });
    tx.commit();
    return rows;
}

LogPart logTakeover(const QString& programFolder) {
    LogPart part;
    part.fileName = EventLog::fileName();
    const QString password = logPassword(programFolder);
    part.write = [password](TableSource& source, const QString& target) {
        return writeLog(source, target, password);
    };
    part.append = [programFolder, password](const QStringList& lines) {
        const QString log = stationFile(programFolder, EventLog::fileName());
        for (const QString& line : lines) {
            // A line that fails with DbError is skipped and the next one is still tried.
            try {
                EventLog::append(log, password, authorisation().logUser(), line);
            } catch (const DbError&) {
            }
        }
    };
    return part;
}

} // namespace kvt::takeover
