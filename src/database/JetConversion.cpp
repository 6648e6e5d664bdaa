/*
 * Copies a table source into a station database one table at a time: the column list is read
 * first, a CREATE TABLE is built from it, and the rows then stream through one prepared INSERT.
 * columnSqlFor picks the declared type and bindValue the stored form, both by SourceType, so a
 * change to how one type is kept has to be made in both. No transaction is opened here, so after
 * an error the tables already written stay until the caller rolls back.
 */
#include "database/JetConversion.h"

#include "database/Database.h"
#include "database/Schema.h"

#include <QDateTime>

namespace kvt {

namespace {

// Covers the types that have a FieldType of their own, so converted columns get the same
// declaration as the station's own tables. A counter without `key` becomes a plain Long and keeps
// its numbers as ordinary values.
FieldDef stationField(const SourceColumn& c, bool key) {
    switch (c.type) {
    case SourceType::Integer:
        return FieldDef{c.name, FieldType::Integer, 0, 0, {}};
    case SourceType::Long:
        return FieldDef{c.name, key ? FieldType::Counter : FieldType::Long, 0, 0, {}};
    case SourceType::Currency:
        return FieldDef{c.name, FieldType::Currency, 0, 0, {}};
    case SourceType::Text:
        return FieldDef{c.name, FieldType::Text, c.size > 0 ? c.size : 255, 0, {}};
    default:
        return FieldDef{c.name, FieldType::Memo, 0, 0, {}};
    }
}

void bindValue(Statement& st, int index, SourceType type, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        st.bindNull(index);
        return;
    }
    switch (type) {
    case SourceType::Currency:
        // The value arrives as Jet's integer of ten-thousandths and stays an integer: 12.50
        // travels as 125000 and never passes through a double, which could round it.
        st.bind(index, Currency::fromRaw(v.toLongLong()));
        break;
    case SourceType::Bool:
    case SourceType::Byte:
    case SourceType::Integer:
    case SourceType::Long:
        st.bind(index, v.toLongLong());
        break;
    case SourceType::Single:
    case SourceType::Double:
        st.bind(index, v.toDouble());
        break;
    case SourceType::DateTime:
        st.bind(index, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        break;
    case SourceType::Binary:
        st.bindBlob(index, v.toByteArray());
        break;
    default:
        st.bind(index, v.toString());
        break;
    }
}

} // namespace

QString columnSqlFor(const SourceColumn& c, bool key) {
    const QString name = quoted(c.name);
    switch (c.type) {
    case SourceType::Integer:
    case SourceType::Long:
    case SourceType::Currency:
    case SourceType::Text:
    case SourceType::Memo:
        return schema::columnSql(stationField(c, key));
    case SourceType::Bool:
        return name + QStringLiteral(" BIT");
    case SourceType::Byte:
        return name + QStringLiteral(" TINYINT");
    case SourceType::Single:
        return name + QStringLiteral(" REAL");
    case SourceType::Double:
        return name + QStringLiteral(" DOUBLE");
    case SourceType::DateTime:
        return name + QStringLiteral(" DATETIME");
    case SourceType::Guid:
        return name + QStringLiteral(" VARCHAR(38)");
    case SourceType::Numeric:
        return name + QStringLiteral(" DECIMAL");
    case SourceType::Binary:
        // Leaves the switch for the BLOB return below, which also catches a type without a case.
        break;
    }
    return name + QStringLiteral(" BLOB");
}

ConversionCount writeTables(TableSource& source, Database& db) {
    ConversionCount count;
    for (const QString& table : source.tableNames()) {
        const QList<SourceColumn> cols = source.columns(table);
        QStringList defs, names, marks;
        bool keyTaken = false;
        for (const SourceColumn& c : cols) {
            // SQLite has one automatic key per table, as Jet has one counter.
            const bool key = c.counter && !keyTaken;
            keyTaken = keyTaken || key;
            defs << columnSqlFor(c, key);
            names << quoted(c.name);
            marks << QStringLiteral("?");
        }
        // The relation is added only when the column exists, because SQLite rejects a foreign key
        // that names a column the table lacks.
        const bool deliveries = table.compare(QStringLiteral("Übernahmen"), Qt::CaseInsensitive) == 0;
        bool hasAdresse = false;
        for (const SourceColumn& c : cols)
            hasAdresse = hasAdresse || c.name.compare(QStringLiteral("Adresse"), Qt::CaseInsensitive) == 0;
        // Declared for the report binding, as in the station's own schema.
        if (deliveries && hasAdresse)
            defs << QStringLiteral("FOREIGN KEY (\"Adresse\") REFERENCES \"Adressen\"(\"LNummer\")");
        db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table), defs.join(QStringLiteral(", "))));
        ++count.tables;
        if (cols.isEmpty())
            continue;
        Statement ins =
            db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quoted(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        source.readRows(table, [&](const SourceRow& row) {
            // Parameters count from 1, list entries from 0. A row shorter than the column list is
            // filled up with NULL, so no parameter keeps the value of the row before; reset does
            // not clear bindings.
            for (int i = 0; i < cols.size(); ++i)
                bindValue(ins, i + 1, cols[i].type, i < row.size() ? row[i] : QVariant());
            ins.exec();
            ins.reset();
            ++count.rows;
        });
    }
    return count;
}

} // namespace kvt
