/*
 * Turns the tab-separated text source into the SQLite catalogue that the look-ups read.
 * readCatalogueSource collects the rows in memory, and writeCatalogue then stores them in one
 * transaction with folded keys added for searching. Source order becomes insertion order, so of
 * two rows with the same key the upper one is found.
 */
#include "texts/CatalogueSource.h"

#include "database/Database.h"
#include "texts/Catalogue.h"

#include <QFile>
#include <QStringList>

namespace kvt {

// Rows are appended to what the list already holds, and those read before a malformed line stay in
// it; use the list only after true.
bool readCatalogueSource(const QString& path, QList<CatalogueRow>& rows, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    int lineNo = 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        ++lineNo;
        // Only the line end is cut off, since trailing tabs count as empty columns: a row with
        // German text alone still needs four tabs after it to make eight.
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() != 8) {
            error = QStringLiteral("%1:%2: %3 columns instead of 8").arg(path).arg(lineNo).arg(cols.size());
            return false;
        }
        CatalogueRow row{cols[0], cols[1], cols[2], {}, lineNo};
        for (int i = 0; i < 5; ++i)
            row.texts[size_t(i)] = QString(cols[3 + i]).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        rows.append(row);
    }
    return true;
}

void writeCatalogue(const QString& path, const QList<CatalogueRow>& rows, qint64 stamp) {
    Database db = Database::open(path, Database::Mode::Create);
    Transaction tx(db);
    db.exec(
        QStringLiteral("CREATE TABLE \"Texte\" (\"form\" VARCHAR(50), \"control\" VARCHAR(50), \"property\" "
                       "VARCHAR(50), \"Deutsch\" LONGTEXT, \"English\" LONGTEXT, \"Francais\" LONGTEXT, "
                       "\"Italiano\" LONGTEXT, \"Magyar\" LONGTEXT, \"formkey\" VARCHAR(50), \"controlkey\" "
                       "VARCHAR(50), \"propertykey\" VARCHAR(50))"));
    db.exec(QStringLiteral(
        "CREATE INDEX \"Texte_Schluessel\" ON \"Texte\"(\"formkey\", \"controlkey\", \"propertykey\")"));
    Statement ins = db.prepare(QStringLiteral("INSERT INTO \"Texte\" VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    for (const CatalogueRow& r : rows) {
        ins.reset();
        ins.bind(1, r.form).bind(2, r.control).bind(3, r.property);
        for (int i = 0; i < 5; ++i) {
            // Null lets textlesen fall back to German, which an empty text would prevent. It is
            // bound explicitly because SQLite's own reset keeps the values of the row before.
            if (r.texts[size_t(i)].isEmpty())
                ins.bindNull(4 + i);
            else
                ins.bind(4 + i, r.texts[size_t(i)]);
        }
        ins.bind(9, catalogue::foldKey(r.form))
            .bind(10, catalogue::foldKey(r.control))
            .bind(11, catalogue::foldKey(r.property));
        ins.exec();
    }
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(stamp));
    tx.commit();
}

} // namespace kvt
