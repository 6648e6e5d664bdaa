#include "database/Takeover.h"

#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "database/IsolatedRun.h"
#include "database/JetConversion.h"
#include "database/JetReader.h"
#include "database/PasswordRecord.h"
#include "database/Schema.h"
#include "database/ShippedFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sqlcipher/sqlite3.h>

namespace kvt {

namespace {

takeover::SourceFactory& sourceFactory() {
    static takeover::SourceFactory factory;
    return factory;
}

// A reader silent this long is taken to loop on a damaged file.
int g_stallLimitMs = 60000;

// Tells the watchdog of the reading process that rows are still coming.
class BeatingSource : public TableSource {
public:
    BeatingSource(TableSource& inner, const std::function<void()>& beat) : m_inner(inner), m_beat(beat) {}
    QStringList tableNames() override {
        m_beat();
        return m_inner.tableNames();
    }
    QList<SourceColumn> columns(const QString& table) override {
        m_beat();
        return m_inner.columns(table);
    }
    void readRows(const QString& table, const std::function<void(const SourceRow&)>& row) override {
        m_beat();
        qint64 n = 0;
        m_inner.readRows(table, [&](const SourceRow& r) {
            if (++n % 512 == 0)
                m_beat();
            row(r);
        });
    }

private:
    TableSource& m_inner;
    const std::function<void()>& m_beat;
};

// A message of the takeover: its German words, which the window says in the operator's language.
Notice notice(MessageIcon icon, Title title, const QString& property, const QString& german,
              const QString& tail = QString()) {
    return Notice{icon,          title,
                  german + tail, CatalogueKey{QStringLiteral("global"), QStringLiteral("takeover"), property},
                  QString(),     tail};
}

Notice failure(const QString& path, const QString& reason) {
    return notice(MessageIcon::Error, Title::Bedienungsfehler, QStringLiteral("fehler"),
                  QStringLiteral("Die Datei im alten Format kann nicht übernommen werden. Es wurde nichts "
                                 "geändert; das Programm wird beendet."),
                  QStringLiteral("\n\n") + QDir::toNativeSeparators(path) + QStringLiteral("\n") + reason);
}

int indexOf(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString tableIn(TableSource& source, const QString& name) {
    const QStringList names = source.tableNames();
    const int i = indexOf(names, name);
    return i < 0 ? QString() : names[i];
}

QStringList columnNames(const QList<SourceColumn>& cols) {
    QStringList names;
    for (const SourceColumn& c : cols)
        names << c.name;
    return names;
}

// Marks the counters the station's schema declares, whatever the old file said about them.
class StationSource : public TableSource {
public:
    explicit StationSource(TableSource& inner) : m_inner(inner) {}
    QStringList tableNames() override { return m_inner.tableNames(); }
    QList<SourceColumn> columns(const QString& table) override {
        QList<SourceColumn> cols = m_inner.columns(table);
        for (const TableDef& t : schema::tables()) {
            if (t.name.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            for (SourceColumn& c : cols)
                for (const FieldDef& f : t.fields)
                    if (f.type == FieldType::Counter && f.name.compare(c.name, Qt::CaseInsensitive) == 0 &&
                        c.type == SourceType::Long)
                        c.counter = true;
        }
        return cols;
    }
    void readRows(const QString& table, const std::function<void(const SourceRow&)>& row) override {
        m_inner.readRows(table, row);
    }

private:
    TableSource& m_inner;
};

QString keptName(const QString& path) {
    QString aside = path + QStringLiteral(".jet");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".jet%1").arg(n);
    return aside;
}

// Puts the converted file in place and the original aside; on failure the original stays put.
// The original is kept beside the new file; the new file gets the name in our spelling.
QString swapIn(const QString& converted, const QString& path, QString& kept) {
    const QFileInfo original(path);
    const QString target = original.dir().filePath(original.fileName().toLower());
    kept = keptName(path);
    if (!QFile::rename(path, kept))
        return QStringLiteral("%1 kann nicht umbenannt werden").arg(QDir::toNativeSeparators(path));
    if (!QFile::rename(converted, target)) {
        QFile::rename(kept, path);
        return QStringLiteral("%1 kann nicht angelegt werden").arg(QDir::toNativeSeparators(target));
    }
    return QString();
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// Converts one Jet file with `write` into a new file beside it; true when the start may go on.
// `write` returns why the file is refused (empty when written) and sets the tables and rows it wrote.
bool convert(const QString& path, TakeoverResult& r,
             const std::function<QString(TableSource&, const QString&, int&, qint64&)>& write) {
    const QString converted = path + QStringLiteral(".neu-sqlite");
    QFile::remove(converted);
    QFile::remove(converted + QStringLiteral("-journal"));
    // libmdb may crash or loop on a damaged file: the reading runs in a child process.
    auto work = [&](const std::function<void()>& beat) {
        QString reason;
        qint64 rows = 0;
        int tables = 0;
        try {
            std::unique_ptr<TableSource> source =
                sourceFactory() ? sourceFactory()(path) : std::make_unique<JetReader>(path);
            BeatingSource beating(*source, beat);
            reason = write(beating, converted, tables, rows);
        } catch (const JetError& e) {
            reason = e.reason();
        } catch (const DbError& e) {
            reason = QString::number(e.code()) + QLatin1Char(' ') + e.message();
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
        return QStringList{reason, QString::number(tables), QString::number(rows)}.join(QChar(0x1f)).toUtf8();
    };
    const IsolatedOutcome outcome = runIsolated(work, g_stallLimitMs);
    QString reason = outcome.failure;
    qint64 rows = 0;
    int tables = 0;
    if (outcome.finished) {
        const QStringList parts = QString::fromUtf8(outcome.result).split(QChar(0x1f));
        reason = parts.value(0);
        tables = parts.value(1).toInt();
        rows = parts.value(2).toLongLong();
    }
    QString kept;
    if (reason.isEmpty())
        reason = swapIn(converted, path, kept);
    if (!reason.isEmpty()) {
        // A reader ended in the middle leaves its journal beside the half-written file.
        QFile::remove(converted);
        QFile::remove(converted + QStringLiteral("-journal"));
        r.notices << failure(path, reason);
        r.endProgram = true;
        return false;
    }
    const QString counts = (tables > 0 ? QStringLiteral("%1 Tabellen, ").arg(tables) : QString()) +
                           QStringLiteral("%1 Zeilen").arg(rows);
    r.logLines << QStringLiteral(
                      "        Übernahme: %1 aus dem alten Format umgewandelt, %2; Original als %3")
                      .arg(fileName(path), counts, fileName(kept));
    return true;
}

} // namespace

namespace takeover {

QString stationMismatch(TableSource& source) {
    for (const QString& name :
         {QStringLiteral("Einstellungen"), QStringLiteral("Adressen"), QStringLiteral("Übernahmen")}) {
        const QString table = tableIn(source, name);
        if (table.isEmpty())
            return QStringLiteral("Die Tabelle %1 fehlt; die Datei enthält keine Stationsdaten.").arg(name);
        const QStringList have = columnNames(source.columns(table));
        for (const FieldDef& f : schema::table(name).fields)
            if (f.step == 0 && indexOf(have, f.name) < 0)
                return QStringLiteral("Das Feld %1.%2 fehlt; die Datei enthält keine Stationsdaten.")
                    .arg(name, f.name);
    }
    return QString();
}

qint64 writeStation(TableSource& source, const QString& target) {
    StationSource station(source);
    Database db = Database::open(target, Database::Mode::Create);
    Transaction tx(db);
    const ConversionCount count = writeTables(station, db);
    for (const TableDef& t : schema::tables())
        if (tableIn(source, t.name).isEmpty())
            db.exec(schema::createTableSql(t));
    for (const QString& sql : schema::indexSql()) {
        try {
            db.exec(sql);
        } catch (const DbError& e) {
            // Numbers that an old station let repeat keep their rows; only the unique index is missing.
            if (e.primaryCode() != SQLITE_CONSTRAINT)
                throw;
        }
    }
    // Before step 5 of the upgrade the fields do not exist yet; that step writes them empty.
    const QStringList settings = db.columns(QStringLiteral("Einstellungen"));
    for (const QString& field : {QStringLiteral("Programmstatus1"), QStringLiteral("Programmstatus2")}) {
        const int i = indexOf(settings, field);
        if (i < 0)
            continue;
        Statement st =
            db.prepare(QStringLiteral("UPDATE \"Einstellungen\" SET %1 = ?").arg(quoted(settings[i])));
        st.bind(1, password::makeEmptyField());
        st.exec();
    }
    tx.commit();
    return count.rows;
}

QString findTable(TableSource& source, const QString& name) {
    return tableIn(source, name);
}

int findColumn(TableSource& source, const QString& table, const QString& name) {
    return indexOf(columnNames(source.columns(table)), name);
}

void setSourceFactoryForTest(SourceFactory factory) {
    sourceFactory() = std::move(factory);
}

void setStallLimitForTest(int milliseconds) {
    g_stallLimitMs = milliseconds;
}

} // namespace takeover

TakeoverResult takeOverJetFiles(const QString& programFolder, const QString&,
                                const takeover::LogPart& logPart) {
    TakeoverResult r;
    const QDir dir(programFolder);
    // texte.mdb and kvt420.neu in the old format were already replaced by the shipped files.
    const QString log = stationFile(programFolder, logPart.fileName);
    if (isJetFile(log)) {
        auto write = [&](TableSource& source, const QString& target, int&, qint64& rows) {
            rows = logPart.write(source, target);
            return QString();
        };
        if (!convert(log, r, write))
            return r;
    }
    const QString main = stationFile(programFolder, QStringLiteral("kvt420.mdb"));
    if (!isJetFile(main))
        return r;
    auto write = [&](TableSource& source, const QString& target, int& tables, qint64& rows) {
        const QString mismatch = takeover::stationMismatch(source);
        if (!mismatch.isEmpty())
            return mismatch;
        tables = int(source.tableNames().size());
        rows = takeover::writeStation(source, target);
        return QString();
    };
    if (!convert(main, r, write)) {
        // The start ends here; the log that was converted still records its own conversion.
        logPart.append(r.logLines);
        r.logLines.clear();
        return r;
    }
    r.logLines << QStringLiteral(
        "        Übernahme: Kennwörter für Handbetrieb und Wartung auf \"kein Kennwort\" gesetzt");
    r.notices << notice(
        MessageIcon::Warning, Title::Warnung, QStringLiteral("kennwort"),
        QStringLiteral("Die Daten der bisherigen Station wurden übernommen. Die Kennwörter für "
                       "den Handbetrieb und die Wartung konnten nicht übernommen werden; es ist "
                       "jetzt kein Kennwort gesetzt.\n\nBitte vergeben Sie in den "
                       "Einstellungen neue Kennwörter."));
    return r;
}

} // namespace kvt
