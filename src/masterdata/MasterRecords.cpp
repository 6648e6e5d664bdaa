/*
 * Reads, checks and writes the records of the master tables, with SQL put together from a table
 * description. Column lists are built from the description, and the reading and binding loops run
 * over it in the same order, so positions must stay in step. Values travel as QVariants in which
 * an invalid one stands for NULL. saveRecord doesn't check its values, which is checkField's work,
 * one field at a time; saveRecord and deleteRecord write the row and its outbox note in one
 * transaction.
 */
#include "masterdata/MasterRecords.h"

#include "database/Database.h"
#include "database/NameOrder.h"
#include "database/Schema.h"
#include "forwarding/Outbox.h"
#include "texts/Catalogue.h"

#include <cmath>
#include <sqlcipher/sqlite3.h>

namespace kvt::masterdata {

namespace {

const QString LNummer = QStringLiteral("LNummer");

// LIKE pattern of a literal prefix: % _ and the escape character itself match only themselves.
QString prefixPattern(const QString& text) {
    // With "5_" typed, the pattern becomes "5\_%", which finds "5_1" but not "571".
    QString p;
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            p += QLatin1Char('\\');
        p += c;
    }
    return p + QLatin1Char('%');
}

QString listColumns(const TableSpec& table) {
    // LNummer comes first, so the list columns start at result column 1, as readRow expects.
    QStringList cols{quoted(LNummer)};
    for (const ListColumn& c : table.columns)
        cols << quoted(c.field);
    return cols.join(QStringLiteral(", "));
}

ListRow readRow(Statement& st, const TableSpec& table) {
    ListRow row;
    row.lnummer = st.int64(0);
    for (int i = 0; i < table.columns.size(); ++i) {
        const int col = i + 1;
        // NULL stays an invalid QVariant, which the list shows as an empty cell and not as 0.
        if (st.isNull(col))
            row.cells << QVariant();
        else if (table.columns[i].decimals >= 0 || table.columns[i].field == QLatin1String("Nummer"))
            row.cells << st.real(col);
        else
            row.cells << st.text(col);
    }
    return row;
}

QVariant readField(Statement& st, int col, const FieldSpec& f) {
    if (st.isNull(col))
        return {};
    switch (f.kind) {
    case FieldKind::Check:
    case FieldKind::Period:
    case FieldKind::Whole:
        return qint64(std::llround(st.real(col)));
    case FieldKind::Decimal:
        return std::round(st.real(col) * 100.0) / 100.0;
    case FieldKind::Text:
        return st.text(col).trimmed();
    case FieldKind::Memo:
        return st.text(col);
    }
    return {};
}

void bindValue(Statement& st, int index, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QString:
        st.bind(index, v.toString());
        break;
    case QMetaType::Double:
        st.bind(index, v.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        st.bind(index, v.toLongLong());
        break;
    default:
        st.bindNull(index);
    }
}

// The usual reading of a leading number: blanks skipped, sign, digits, a decimal point; &H and &O
// read hexadecimal and octal digits.
double leadingNumber(const QString& text) {
    QString s;
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r'))
            s += c;
    if (s.startsWith(QLatin1Char('&')) && s.size() > 1) {
        const QChar base = s[1].toUpper();
        const int radix = base == QLatin1Char('H') ? 16 : base == QLatin1Char('O') ? 8 : 0;
        if (radix == 0)
            return 0;
        qint64 v = 0;
        for (int i = 2; i < s.size() && s[i].isLetterOrNumber(); ++i) {
            // toInt gives 0 for a character that is no digit of the base, so a 0 not written as
            // '0' ends the number: "&H1FG" gives 31.
            const int d = QString(s[i]).toInt(nullptr, radix == 16 ? 16 : 8);
            if (d == 0 && s[i] != QLatin1Char('0'))
                break;
            v = v * radix + d;
        }
        return double(v);
    }
    int i = 0;
    double sign = 1;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        sign = s[i++] == QLatin1Char('-') ? -1 : 1;
    double value = 0, scale = 0;
    // scale is 0 before the decimal point and then counts the places: "1.25" adds 2/10 and 5/100
    // to 1. A second point or another character ends the reading, so "12a3" gives 12.
    for (; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('.') && scale == 0)
            scale = 1;
        else if (s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9')) {
            if (scale > 0)
                value += (s[i].unicode() - '0') / std::pow(10.0, scale++);
            else
                value = value * 10 + (s[i].unicode() - '0');
        } else
            break;
    }
    return sign * value;
}

} // namespace

// Tells whether the number cell can be used: where the number is compared for equality, it must be
// blank or a whole number. listRecords doesn't test this, and its toLongLong would turn "12a" into
// 0.
bool filterFits(const TableSpec& table, const ListFilter& filter) {
    if (!table.numberFilterEquals || filter.number.trimmed().isEmpty())
        return true;
    bool ok = false;
    filter.number.trimmed().toLongLong(&ok);
    return ok;
}

QList<ListRow> listRecords(Database& db, const TableSpec& table, const ListFilter& filter) {
    // Rows with Aktiv -1 are left out whatever the filter says; those with NULL there too, since
    // the comparison is then not true.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 <> -1")
                      .arg(listColumns(table), quoted(table.table), quoted(QStringLiteral("Aktiv")));
    const QString number = filter.cellsIgnored ? QString() : filter.number.trimmed();
    const QString name = filter.cellsIgnored ? QString() : filter.name.trimmed();
    const QString nummer = quoted(table.numberField().column);
    if (!number.isEmpty())
        sql += table.numberFilterEquals
                   ? QStringLiteral(" AND %1 = :number").arg(nummer)
                   : QStringLiteral(" AND CAST(%1 AS TEXT) LIKE :number ESCAPE '\\'").arg(nummer);
    // NAME_BEGINS is not built into SQLite, so the connection must have registered it.
    if (!name.isEmpty())
        sql += QStringLiteral(" AND NAME_BEGINS(%1, :name) = 1").arg(quoted(table.nameColumn));
    // Filter entry 0 asks for Aktiv 1 and entry 1 for Aktiv 0; another value adds no condition.
    if (!filter.cellsIgnored && (filter.active == 0 || filter.active == 1))
        sql += QStringLiteral(" AND %1 = %2")
                   .arg(quoted(QStringLiteral("Aktiv")))
                   .arg(filter.active == 0 ? 1 : 0);
    // The requested order just picks one of two known columns, and an unknown one sorts by number.
    // LNummer settles ties.
    const QString order = filter.order.compare(table.nameColumn, Qt::CaseInsensitive) == 0
                              ? table.nameColumn
                              : table.numberField().column;
    sql += QStringLiteral(" ORDER BY %1, %2").arg(nameorder::orderTerm(order), quoted(LNummer));
    Statement st = db.prepare(sql);
    // SQLite numbers named parameters by first appearance, so :name is 2 after :number and 1
    // without it.
    int index = 1;
    if (!number.isEmpty()) {
        if (table.numberFilterEquals)
            st.bind(index++, number.toLongLong());
        else
            st.bind(index++, prefixPattern(number));
    }
    if (!name.isEmpty())
        st.bind(index++, name); // taken literally, without regard to case (umlauts too)
    QList<ListRow> rows;
    while (st.step())
        rows << readRow(st, table);
    return rows;
}

// Applies neither the filter nor the Aktiv condition, so it also finds a record that the list
// leaves out.
std::optional<ListRow> listRow(Database& db, const TableSpec& table, qint64 lnummer) {
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                  .arg(listColumns(table), quoted(table.table), quoted(LNummer)));
    st.bind(1, lnummer);
    if (!st.step())
        return std::nullopt;
    return readRow(st, table);
}

std::optional<Values> loadRecord(Database& db, const TableSpec& table, qint64 lnummer) {
    QStringList cols;
    for (const FieldSpec& f : table.fields)
        cols << quoted(f.column);
    Statement st =
        db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                       .arg(cols.join(QStringLiteral(", ")), quoted(table.table), quoted(LNummer)));
    st.bind(1, lnummer);
    if (!st.step())
        return std::nullopt;
    Values values;
    for (int i = 0; i < table.fields.size(); ++i)
        values.insert(table.fields[i].column, readField(st, i, table.fields[i]));
    return values;
}

// Proposes the highest number plus one: 41 gives 42, an empty table 1. From 999 on it returns 0
// instead; gaps below are not searched.
int proposeNumber(Database& db, const TableSpec& table) {
    Statement st = db.prepare(QStringLiteral("SELECT MAX(%1) FROM %2")
                                  .arg(quoted(table.numberField().column), quoted(table.table)));
    if (!st.step() || st.isNull(0))
        return 1;
    const qint64 highest = st.int64(0);
    return highest < 999 ? int(highest + 1) : 0;
}

SaveResult saveRecord(Database& db, const TableSpec& table, const Values& values,
                      std::optional<qint64> existing) {
    // Status 0 goes into the tables that have the column (suppliers); the four others have none.
    const bool status = schema::table(table.table).hasField(QStringLiteral("Status"));
    // The order of cols is also the order of binding below: Status, the fields, then LNummer for
    // an update.
    QStringList cols;
    if (status)
        cols << quoted(QStringLiteral("Status"));
    for (const FieldSpec& f : table.fields)
        cols << quoted(f.column);
    QString sql;
    if (existing) {
        QStringList sets;
        for (const QString& c : cols)
            sets << c + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                  .arg(quoted(table.table), sets.join(QStringLiteral(", ")), quoted(LNummer));
    } else {
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(table.table), cols.join(QStringLiteral(", ")),
                       QStringList(cols.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    }
    SaveResult result;
    // A DbError doesn't leave this function; it is reported through outcome, code and description.
    // lnummer may already be set by then, so callers must look at outcome first.
    try {
        Transaction tx(db);
        Statement st = db.prepare(sql);
        int index = 1;
        if (status)
            st.bind(index++, 0);
        for (const FieldSpec& f : table.fields)
            bindValue(st, index++, values.value(f.column));
        if (existing)
            st.bind(index, *existing);
        st.exec();
        // Read before noteRow, whose own statements could change the last insert id.
        result.lnummer = existing ? *existing : db.lastInsertId();
        forwarding::noteRow(db, table.table, result.lnummer);
        tx.commit();
    } catch (const DbError& e) {
        // Both are extended SQLite codes, so a violated NOT NULL or other constraint counts as
        // Failed.
        result.outcome = e.code() == SQLITE_CONSTRAINT_UNIQUE || e.code() == SQLITE_CONSTRAINT_PRIMARYKEY
                             ? SaveOutcome::Duplicate
                             : SaveOutcome::Failed;
        result.code = e.code();
        result.description = e.message().trimmed();
    }
    return result;
}

// The ?1 shared by the conditions needs a single bind. The spec must name at least one reference
// column, or WHERE has no condition.
bool isReferenced(Database& db, const TableSpec& table, qint64 lnummer) {
    QStringList conditions;
    for (const QString& c : table.referenceColumns)
        conditions << quoted(c) + QStringLiteral(" = ?1");
    Statement st =
        db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                       .arg(quoted(table.referenceTable), conditions.join(QStringLiteral(" OR "))));
    st.bind(1, lnummer);
    return st.step();
}

// Doesn't ask isReferenced itself, so that is up to the caller. A DbError passes through, unlike
// in saveRecord.
void deleteRecord(Database& db, const TableSpec& table, qint64 lnummer) {
    Transaction tx(db);
    Statement st =
        db.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(table.table), quoted(LNummer)));
    st.bind(1, lnummer);
    st.exec();
    forwarding::noteRow(db, table.table, lnummer);
    tx.commit();
}

std::optional<SupplierRef> activeSupplierWithCode(Database& db, const QString& code) {
    // If several active suppliers share a code, the one with the lowest number is taken.
    Statement st =
        db.prepare(QStringLiteral("SELECT \"Nummer\", \"Name\" FROM \"Adressen\" WHERE \"Aktiv\" = 1 "
                                  "AND \"Code\" = ? ORDER BY \"Nummer\" LIMIT 1"));
    st.bind(1, code);
    if (!st.step())
        return std::nullopt;
    return SupplierRef{st.int64(0), st.text(1).trimmed()};
}

// Looks at the first three characters: "12ab" gives 12 and counts, while "A12" and "0ab" give 0
// and don't.
bool beginsWithNumber(const QString& name) {
    const QString head = name.trimmed().left(3).leftJustified(3, QLatin1Char(' '));
    return leadingNumber(head) != 0;
}

std::optional<double> parseNumber(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    // The locale goes first: under a German one "1.234" is 1234, while "12.5", whose grouping is
    // wrong there, falls through to the C locale and gives 12.5.
    double v = locale.toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Gives a number for unreadable text too: what parseNumber rejects is read by its leading digits,
// so "12 kg" gives 12 and "abc" 0.
double numericValue(const QString& text, const QLocale& locale) {
    if (const std::optional<double> n = parseNumber(text, locale))
        return *n;
    return leadingNumber(text.trimmed());
}

QString formatNumber(double value, int decimals, const QLocale& locale) {
    // The locale's grouping applies: 1234.5 with two decimals is "1.234,50" under a German locale,
    // which parseNumber reads back.
    return locale.toString(value, 'f', decimals);
}

QString windowText(const TextKey& key) {
    return catalogueText(Form, key.control, key.property);
}

QString inputError(const QString& control) {
    return windowText({control, QStringLiteral("1")}) + QStringLiteral("\n\n") +
           windowText({control, QStringLiteral("2")});
}

// Text must not be blank or begin with a number; numbers must be readable and lie in the field's
// range. A blank number counts as 0, so it fails where the minimum is above 0.
CheckResult checkField(const TableSpec& table, const FieldSpec& field, const QString& input,
                       const QLocale& locale, bool keptZero) {
    const auto failed = [&] { return CheckResult{false, inputError(field.checkKey), false}; };
    if (field.kind == FieldKind::Text) {
        if (input.trimmed().isEmpty() || beginsWithNumber(input))
            return failed();
        return {};
    }
    const std::optional<double> value = parseNumber(input, locale);
    const int decimals = field.kind == FieldKind::Decimal ? 2 : 0;
    if (!value)
        return failed();
    // Rounded before the range test: with two decimals 12.346 is tested as 12.35, matching what
    // MasterPage::values writes. With none, 2.5 rounds to 3, differs from the input and is
    // refused.
    const double rounded = std::round(*value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    if (rounded != *value && decimals == 0)
        return failed(); // a whole-number field takes no fraction
    if (rounded < field.minimum || rounded > field.maximum)
        return failed();
    // With keptZero set, the record number may only be 0. The field is recognised by address, so
    // the caller must pass the object inside table, not a copy.
    if (&field == &table.numberField() && keptZero && rounded != 0)
        return CheckResult{false, windowText(table.numberZero), true};
    return {};
}

} // namespace kvt::masterdata
