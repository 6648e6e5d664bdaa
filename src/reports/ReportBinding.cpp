/*
 * Feeds the report engine from the station's database and runs its print jobs. verbindungenoeffnen
 * must come first for listedrucken: it collects tables and relations and opens the connections for
 * root rows, parents and sub-tables. listedrucken prints the project's tables with their parents
 * and sub-tables, einfachelistedrucken the rows stored by setReportQuery, and etikettendrucken
 * labels whose variables a callback defines. The engine's codes steer the loops, mostly through
 * m_status: PageFull asks for another print and a repeat, NextTable for the next table, Cancelled
 * for the way out.
 */
#include "reports/ReportBinding.h"

#include "database/NameOrder.h"
#include "database/Schema.h"
#include "log/EventLog.h"
#include "reports/engine/Project.h"
#include "reports/engine/SortExpression.h"
#include "reports/engine/Value.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace kvt::reports {

using namespace report;

namespace {

// The kind of a column by the schema (field names match without regard to case); a column the schema
// does not know (a sum of a summary query) is numeric when its value is a number.
ColumnKind schemaKind(const QString& column, const QVariant& sample) {
    // The first field of this name in any table of the schema decides, whichever table the column
    // was read from. Only Text and Number come out of here, never Date or Boolean.
    for (const TableDef& t : schema::tables())
        for (const FieldDef& f : t.fields)
            if (f.name.compare(column, Qt::CaseInsensitive) == 0)
                return (f.type == FieldType::Text || f.type == FieldType::Memo) ? ColumnKind::Text
                                                                                : ColumnKind::Number;
    return sample.typeId() == QMetaType::QString || !sample.isValid() ? ColumnKind::Text : ColumnKind::Number;
}

// Unlike schemaKind this looks in the named table alone, since the same column name may be a
// currency in one table and not in another.
bool isCurrency(const QString& table, const QString& column) {
    for (const TableDef& t : schema::tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            for (const FieldDef& f : t.fields)
                if (f.name.compare(column, Qt::CaseInsensitive) == 0)
                    return f.type == FieldType::Currency;
    return false;
}

QString numberText(const QVariant& v) {
    // Integers skip the way through double, which would lose digits above 2 to the power of 53.
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    // Currency values hold four decimals at most.
    const double d = std::round(v.toDouble() * 10000.0) / 10000.0;
    // Rounding first removes the leftovers of binary fractions: 0.30000000000000004 has become 0.3
    // and is written so.
    return QString::number(d, 'g', 15);
}

void bindAll(Statement& st, const QVariantList& params) {
    // SQLite numbers its parameters from 1.
    int i = 1;
    for (const QVariant& p : params) {
        switch (p.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            st.bind(i, qint64(p.toLongLong()));
            break;
        case QMetaType::Double:
            st.bind(i, p.toDouble());
            break;
        default:
            // Other types are bound as their text, so a caller with a bool has to pass 0 or 1 as a
            // number. An invalid QVariant counts as null and is bound as NULL.
            if (p.isNull())
                st.bindNull(i);
            else
                st.bind(i, p.toString());
        }
        ++i;
    }
}

const char* const ErrorStart = "Error during RptPrintWithBoxStart";

} // namespace

// Where two columns share a name, the first one is found.
int RowSet::column(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::pair<QString, quint32> structureValue(const QVariant& value, ColumnKind kind) {
    const quint32 type = kind == ColumnKind::Text      ? typecode::Text
                         : kind == ColumnKind::Date    ? typecode::Date
                         : kind == ColumnKind::Boolean ? typecode::Boolean
                                                       : typecode::Numeric;
    // A null still carries the type of its column, so the field is declared correctly even when
    // the sample row has no value. queryValue differs here and gives an empty text.
    if (value.isNull() || !value.isValid())
        return {QStringLiteral("(NULL)"), type};
    switch (kind) {
    case ColumnKind::Text:
        return {value.toString(), type};
    case ColumnKind::Boolean:
        return {value.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F."), type};
    case ColumnKind::Date:
    case ColumnKind::Number:
        break;
    }
    return {numberText(value), type};
}

std::pair<QString, quint32> queryValue(const QVariant& value, ColumnKind kind, bool currencyAsText) {
    // A column the schema calls numeric may still hand over a text that is no number (a value the
    // query gave to a missing one): it goes as that text.
    const bool notANumber = kind == ColumnKind::Number && value.typeId() == QMetaType::QString;
    // With currencyAsText a number keeps its usual digits and changes only its type: 2800 goes
    // over as the text 2800.
    if (kind == ColumnKind::Text || notANumber || (currencyAsText && kind == ColumnKind::Number))
        return {value.isNull()                             ? QString()
                : (kind == ColumnKind::Text || notANumber) ? value.toString()
                                                           : numberText(value),
                typecode::Text};
    if (kind == ColumnKind::Boolean)
        return {value.toBool() ? QStringLiteral("True") : QStringLiteral("False"), typecode::Boolean};
    // A date goes over as a plain number; the type code alone marks it as a date.
    return {value.isNull() ? QString() : numberText(value),
            kind == ColumnKind::Date ? typecode::Date : typecode::Numeric};
}

ReportBinding::ReportBinding(ReportEngine& engine) : m_engine(engine) {
    // Connections knows this object by its address from here on, so the destructor has to take it
    // out again.
    Connections::instance().registerSource(this);
}

ReportBinding::~ReportBinding() {
    Connections::instance().unregisterSource(this);
}

// The folder lies beside the main database: for /data/station.db it is /data/Exporte.
QString ReportBinding::exportFolder() const {
    return QDir(QFileInfo(Connections::instance().mainPath()).absolutePath())
        .filePath(QStringLiteral("Exporte"));
}

void ReportBinding::verbindungenoeffnen() {
    const QString path = Connections::instance().mainPath();
    Database db = Database::open(path, Database::Mode::ReadOnly);
    m_tables.clear();
    m_relations.clear();
    Statement st =
        db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (st.step()) {
        const QString name = st.text(0);
        // Names beginning with sqlite_ belong to SQLite itself. Statements that mention MSys are
        // refused by datensaetzelesen as well.
        if (name.startsWith(QLatin1String("MSys")) || name.startsWith(QLatin1String("sqlite_")))
            continue;
        m_tables.append({name, QStringLiteral("SELECT * FROM ") + quoted(name)});
    }
    for (const TableEntry& t : std::as_const(m_tables)) {
        Statement fk = db.prepare(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(quoted(t.name)));
        while (fk.step())
            m_relations.append({t.name, fk.text(fk.columnIndex(QStringLiteral("from"))),
                                fk.text(fk.columnIndex(QStringLiteral("table"))),
                                fk.text(fk.columnIndex(QStringLiteral("to")))});
    }
    // A station created before the reference was declared in its file still has it in the schema.
    for (const schema::ForeignKey& fk : schema::foreignKeys()) {
        const RelationEntry e{fk.childTable, fk.childColumn, fk.parentTable, fk.parentColumn};
        // A relation found both in the file and in the schema must be entered once; a second entry
        // would make defineParents read the same parent twice for each row.
        const bool present =
            std::any_of(m_relations.cbegin(), m_relations.cend(), [&](const RelationEntry& r) {
                return r.id() == e.id() && r.childColumn == e.childColumn;
            });
        // A relation to a table that is not in the file would make the later SELECT on it fail.
        const bool tablesThere = db.tableExists(fk.childTable) && db.tableExists(fk.parentTable);
        if (!present && tablesThere)
            m_relations.append(e);
    }
    // m_r reads the rows of root tables, m_b their parents and m_u the sub-tables.
    m_r = Database::open(path, Database::Mode::ReadOnly);
    m_b = Database::open(path, Database::Mode::ReadOnly);
    m_u = Database::open(path, Database::Mode::ReadOnly);
}

void ReportBinding::verbindungenschliessen() {
    m_r.close();
    m_b.close();
    m_u.close();
}

// The name passed in plays no part: the three connections are closed together. After that
// datensaetzelesen answers with empty sets on them.
void ReportBinding::release(const QString&) {
    verbindungenschliessen();
}

// Nothing is opened here; the connections come back with the next verbindungenoeffnen.
void ReportBinding::reopen(const QString&) {}

namespace {

// Appends the rows of a statement; a column keeps its values as text when its name says so, and a
// number as a number otherwise (looked up once per column, not per row).
void readRows(Statement& st, RowSet& set, const QList<bool>& textColumns) {
    // set.columns and textColumns must be filled beforehand and have the same length, because both
    // are indexed by the column number.
    while (st.step()) {
        QVariantList row;
        row.reserve(set.columns.size());
        for (int c = 0; c < set.columns.size(); ++c) {
            if (st.isNull(c)) {
                row << QVariant();
                continue;
            }
            // Each value is read as text and then typed. In a number column 12 becomes an integer
            // and 12.5 a double, while anything else stays text; a text column is left alone, so
            // 00123 keeps its zeros.
            const QString text = st.text(c);
            bool isInt = false;
            const qint64 i = text.toLongLong(&isInt);
            bool isReal = false;
            const double d = isInt ? 0.0 : text.toDouble(&isReal);
            row << (textColumns[c] ? QVariant(text)
                    : isInt        ? QVariant(i)
                    : isReal       ? QVariant(d)
                                   : QVariant(text));
        }
        set.rows << row;
    }
}

QList<bool> textColumnsOf(const QStringList& columns) {
    QList<bool> text;
    for (const QString& name : columns)
        text << (schemaKind(name, QVariant(QString())) == ColumnKind::Text);
    return text;
}

void setKinds(RowSet& set) {
    set.kinds.clear();
    for (int c = 0; c < set.columns.size(); ++c)
        set.kinds << schemaKind(set.columns[c], set.rows.isEmpty() ? QVariant() : set.rows.first().value(c));
}

// Null first, text in the collation of names, numbers by value: the order of the engine's own sort.
bool lessForSort(const QVariant& x, const QVariant& y, bool text) {
    // Two nulls are equal, so neither is less than the other. The sort needs this: a comparison
    // that answered true both ways would break its ordering.
    if (x.isNull() || y.isNull())
        return x.isNull() && !y.isNull();
    return text ? nameorder::compare(x.toString(), y.toString()) < 0 : x.toDouble() < y.toDouble();
}

// rowid IN (?, ?, ...) of one batch.
constexpr int BatchRows = 500;

} // namespace

RowSet ReportBinding::datensaetzelesen(Database& db, const QString& sql, const QVariantList& params) const {
    RowSet set;
    // The set that comes back has neither columns nor rows, which the callers treat like a query
    // without a result.
    if (sql.contains(QLatin1String("MSys")) || !db.isOpen())
        return set;
    Statement st = db.prepare(sql);
    bindAll(st, params);
    for (int c = 0; c < st.columnCount(); ++c)
        set.columns << st.columnName(c);
    // The column names must be in place before the rows are read, and the kinds come last because
    // setKinds looks at the first row.
    readRows(st, set, textColumnsOf(set.columns));
    setKinds(set);
    return set;
}

void ReportBinding::defineRow(const RowSet& rows, int row, const QString& prefix, bool onlyUsed) {
    // The prefix ends in one separator, which the asterisk replaces: "Adressen." becomes
    // "Adressen*". One question to the engine about the whole group saves asking for each column
    // when none is used.
    if (!prefix.isEmpty() && onlyUsed && !m_engine.isFieldUsed(prefix.left(prefix.size() - 1) + u'*'))
        return;
    if (row < 0 || row >= rows.rows.size())
        return;
    for (int c = 0; c < rows.columns.size(); ++c) {
        const QString name = prefix + rows.columns[c];
        if (onlyUsed && !m_engine.isFieldUsed(name))
            continue;
        const auto [contents, type] = structureValue(rows.rows[row].value(c), rows.kinds.value(c));
        m_engine.defineField(name, contents, type);
    }
}

// Declares to the engine every table, field, sort order and relation a project can refer to. The
// values of one row per table serve as samples; the rows to be printed are defined later by
// printOneRow.
void ReportBinding::datenstrukturdefinieren() {
    Database db = Database::open(Connections::instance().mainPath(), Database::Mode::ReadOnly);
    m_engine.clearFields();
    m_engine.addTable({}, {});
    for (const TableEntry& t : std::as_const(m_tables)) {
        m_engine.addTable(t.name, {});
        const RowSet rows = datensaetzelesen(db, t.query + QStringLiteral(" LIMIT 1"));
        defineRow(rows, 0, t.name + u'.', false);
        // The columns come from the statement, so an empty table offers its sort orders too. The
        // identifiers, such as "Nummer DESC", are what sortColumn takes apart again when the
        // engine hands one back.
        for (const QString& c : rows.columns) {
            m_engine.addSortOrder(t.name, c + QStringLiteral(" ASC"), c + QStringLiteral(" [+]"));
            m_engine.addSortOrder(t.name, c + QStringLiteral(" DESC"), c + QStringLiteral(" [-]"));
        }
    }
    for (const RelationEntry& e : std::as_const(m_relations)) {
        m_engine.addRelation(e.childTable, e.parentTable, e.id(), {});
        const QString parentQuery =
            QStringLiteral("SELECT * FROM ") + quoted(e.parentTable) + QStringLiteral(" LIMIT 1");
        defineRow(datensaetzelesen(db, parentQuery), 0, e.prefix(), false);
        // Parents are followed two levels up, with both prefixes joined. defineParents reads the
        // same two levels, so a change of depth has to be made in both places.
        for (const RelationEntry& f : std::as_const(m_relations))
            if (f.childTable == e.parentTable)
                defineRow(datensaetzelesen(db, QStringLiteral("SELECT * FROM ") + quoted(f.parentTable) +
                                                   QStringLiteral(" LIMIT 1")),
                          0, e.prefix() + f.prefix(), false);
    }
}

void ReportBinding::tabellealsvariablen(const QString& table) {
    Database db = Database::open(Connections::instance().mainPath(), Database::Mode::ReadOnly);
    const RowSet rows =
        datensaetzelesen(db, QStringLiteral("SELECT * FROM ") + quoted(table) + QStringLiteral(" LIMIT 1"));
    // An empty table defines no variables.
    if (rows.rows.isEmpty())
        return;
    for (int c = 0; c < rows.columns.size(); ++c) {
        // Currency settings go as text, whether or not they are whole (0 and 2800 too).
        const auto [contents, type] =
            queryValue(rows.rows.first().value(c), rows.kinds.value(c), isCurrency(table, rows.columns[c]));
        // The column comes first and the table second: column Name of table Adressen becomes
        // Name_Adressen.
        m_engine.defineVariable(rows.columns[c] + u'_' + table, contents, type);
    }
}

// The result is read completely into m_query, so printing and designing over it need no open
// connection.
void ReportBinding::setReportQuery(const QString& sql, const QVariantList& params) {
    Database db = Database::open(Connections::instance().mainPath(), Database::Mode::ReadOnly);
    m_query = datensaetzelesen(db, sql, params);
}

void ReportBinding::defineQueryRow(int row, bool asFields) {
    if (row < 0 || row >= m_query.rows.size())
        return;
    for (int c = 0; c < m_query.columns.size(); ++c) {
        const QVariant& v = m_query.rows[row].value(c);
        // A null column is not defined at all, and the engine keeps what an earlier row put there.
        // A query meant for this path should therefore return an empty text or 0 in place of NULL.
        if (v.isNull())
            continue;
        const auto [contents, type] = queryValue(v, m_query.kinds.value(c), false);
        if (asFields)
            m_engine.defineField(m_query.columns[c], contents, type);
        else
            m_engine.defineVariable(m_query.columns[c], contents, type);
    }
}

void ReportBinding::felddefinieren(Kind kind, bool asField, const QString& name, double number,
                                   const QString& text) {
    // For a row, the name, number and text are ignored: the first row of the stored query supplies
    // names and values.
    if (kind == Kind::Row) {
        defineQueryRow(0, asField);
        return;
    }
    const QString contents = kind == Kind::Number ? QString::number(number, 'g', 15) : text;
    const quint32 type = kind == Kind::Number ? typecode::Numeric : typecode::Text;
    if (asField)
        m_engine.defineField(name, contents, type);
    else
        m_engine.defineVariable(name, contents, type);
}

std::optional<QString> ReportBinding::sortierungausprojekt(const QString& projectPath,
                                                           const QStringList& knownColumns,
                                                           QString* message) const {
    QStringList tables;
    for (const TableDef& t : schema::tables())
        tables << t.name;
    QString why;
    // The expression comes out of a project file and ends up as text in an SQL statement, so it
    // has to pass the check against the known columns and tables first. A refusal gives nullopt,
    // and the reason goes to message when one was passed.
    const std::optional<QString> order =
        validatedOrderBy(projectfile::sortExpression(projectPath), knownColumns, tables, &why);
    if (!order && message)
        *message = QStringLiteral("%1: the sort order is refused (%2)")
                       .arg(QDir::toNativeSeparators(projectPath), why);
    return order;
}

std::optional<std::pair<QString, bool>> ReportBinding::sortColumn(const QString& sortId) const {
    const QString id = sortId.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    const bool desc = id.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
    QString column = id;
    // "DatumBeginn DESC" gives DatumBeginn with true, "Nummer ASC" gives Nummer with false.
    // Cutting at the last blank keeps a column name that contains blanks whole. Without a
    // direction the whole text is the column, in ascending order.
    if (desc || id.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive))
        column = id.left(id.lastIndexOf(u' ')).trimmed();
    return std::pair{column, desc};
}

void ReportBinding::sortRows(RowSet& rows, const QString& sortId) const {
    const auto order = sortColumn(sortId);
    if (!order)
        return;
    const int c = rows.column(order->first);
    // An unknown column is logged and the rows keep the order of the query; printing goes on.
    if (c < 0) {
        EventLog::protokollieren(QStringLiteral("        Sortierung %1 unbekannt").arg(sortId));
        return;
    }
    const bool text = rows.kinds.value(c) == ColumnKind::Text;
    const bool desc = order->second;
    std::stable_sort(rows.rows.begin(), rows.rows.end(), [&](const QVariantList& a, const QVariantList& b) {
        // Descending order swaps the two rows instead of negating the result. Negation would call
        // equal rows less than each other, which the sort does not allow; swapped, equal rows keep
        // their order.
        return desc ? lessForSort(b[c], a[c], text) : lessForSort(a[c], b[c], text);
    });
}

// Prepares a key for a comparison in SQL. A text column stays text, so 007 is not turned into 7. A
// missing column or a null gives an invalid value, which bindAll binds as NULL, and "= NULL"
// matches no row.
QVariant ReportBinding::bindable(const RowSet& rows, int row, const QString& column) const {
    const int c = rows.column(column);
    if (c < 0)
        return {};
    const QVariant& v = rows.rows[row].value(c);
    if (v.isNull())
        return {};
    return rows.kinds.value(c) == ColumnKind::Text ? QVariant(v.toString()) : v;
}

void ReportBinding::defineParents(const RowSet& rows, int row, const QString& table) {
    for (const RelationEntry& e : std::as_const(m_relations)) {
        if (e.childTable != table)
            continue;
        const QVariant key = bindable(rows, row, e.childColumn);
        // This runs for every printed row, so a parent is read only when the project uses one of
        // its fields.
        if (m_engine.isFieldUsed(e.prefix().chopped(1) + u'*')) {
            const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                    .arg(quoted(e.parentTable), quoted(e.parentColumn));
            defineRow(datensaetzelesen(m_b, sql, {key}), 0, e.prefix(), true);
        }
        for (const RelationEntry& f : std::as_const(m_relations)) {
            if (f.childTable != e.parentTable)
                continue;
            const QString prefix = e.prefix() + f.prefix();
            if (!m_engine.isFieldUsed(prefix.chopped(1) + u'*'))
                continue;
            // The grandparent is reached by a join that starts from the child's own key. It
            // therefore does not depend on the parent having been read above, which is skipped
            // when the project uses only the grandparent's fields.
            const QString sql = QStringLiteral("SELECT %2.* FROM %1 JOIN %2 ON %1.%3 = %2.%4 WHERE %1.%5 = ?")
                                    .arg(quoted(e.parentTable), quoted(f.parentTable), quoted(f.childColumn),
                                         quoted(f.parentColumn), quoted(e.parentColumn));
            defineRow(datensaetzelesen(m_b, sql, {key}), 0, prefix, true);
        }
    }
}

// Called when the engine answers a printed row with NextTable. The engine names the relation and
// sort order of the sub-table it wants, and the loop goes on until closing a sub-table no longer
// asks for another.
int ReportBinding::printSubTables(const RowSet& rows, int row) {
    int result = code::NextTable;
    while (result == code::NextTable) {
        const QString relationId = m_engine.currentTableRelation();
        const QString sortId = m_engine.currentTableSortOrder();
        // If no relation has the wanted identifier, the set stays empty and the sub-table is
        // closed without rows.
        RowSet sub;
        for (const RelationEntry& e : std::as_const(m_relations)) {
            if (e.id() != relationId)
                continue;
            const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                    .arg(quoted(e.childTable), quoted(e.childColumn));
            // The rows are read completely before any is printed, so a deeper sub-table can use
            // m_u again in the meantime.
            sub = datensaetzelesen(m_u, sql, {bindable(rows, row, e.parentColumn)});
            sortRows(sub, sortId);
            break;
        }
        // This goes back through printOneRow for each row, which may return here for the next
        // level. Passing false leaves the progress to the root table.
        result = tabelledrucken(false, sub, m_engine.currentTable(), sortId, 0);
        if (result == code::Cancelled)
            return result;
    }
    return result;
}

int ReportBinding::printOneRow(const RowSet& rows, int row, const QString& table) {
    defineRow(rows, row, table + u'.', true);
    defineParents(rows, row, table);
    m_status = m_engine.printFields();
    // PageFull means the row did not fit: print moves on to the next page, and the same fields are
    // sent again.
    while (m_status == code::PageFull) {
        m_engine.print();
        m_status = m_engine.printFields();
    }
    // A cancel from printFields ends the job at this point. The callers just pass the code upwards
    // and must not end the job a second time.
    if (m_status == code::Cancelled)
        m_engine.end(0);
    else if (m_status == code::NextTable)
        m_status = printSubTables(rows, row); // a cancel in there has ended the job already
    return m_status;
}

// The closing part of a table may need a new page too, so it is repeated until it fits. The comma
// expression prints the page and yields true to keep the loop going. The code returned tells the
// caller whether another table follows.
int ReportBinding::closeTable() {
    do
        m_status = m_engine.printFieldsEnd();
    while (m_status == code::PageFull && (m_engine.print(), true));
    return m_status;
}

int ReportBinding::tabelledrucken(bool root, const RowSet& rows, const QString& table, const QString&,
                                  int rootCounter) {
    // The row limit counts for each call, so every sub-table starts afresh. With no rows the table
    // is closed at once.
    const int count = int(qMin<qsizetype>(rows.rows.size(), m_rowLimit));
    const int roots = qMax(1, m_engine.rootTableCount());
    const int share = int(std::lround(100.0 / roots));
    for (int i = 0; i < count; ++i) {
        // Each root table gets an equal share of the progress bar. With three of them the share is
        // 33, so row 5 of 10 in the second table shows 33 + 16.5, rounded to 50.
        if (root)
            m_engine.setBoxText(m_boxTitle,
                                int(std::lround(share * rootCounter + double(i + 1) / count * share)));
        if (printOneRow(rows, i, table) == code::Cancelled)
            return code::Cancelled;
    }
    return closeTable();
}

// Collects the keys of the rows to print, in their final order, without the rows themselves.
// printRootTable then fetches the rows in batches, so a large table need not be held in memory.
QList<qint64> ReportBinding::rootKeys(const QString& table, const QString& where, const QVariantList& params,
                                      const QString& sortId) {
    // The engine's sort of the table comes on top of the query's own order, as a stable sort.
    std::optional<std::pair<QString, bool>> order = sortColumn(sortId);
    QString sortBy;
    if (order) {
        // The name from the engine is matched with the table's real columns, and the real spelling
        // goes into the statement. An unknown name is logged and not used.
        for (const QString& c : m_r.columns(table))
            if (c.compare(order->first, Qt::CaseInsensitive) == 0)
                sortBy = c;
        if (sortBy.isEmpty())
            EventLog::protokollieren(QStringLiteral("        Sortierung %1 unbekannt").arg(sortId));
    }
    QList<std::pair<qint64, QVariant>> keys;
    {
        // The inner block ends this read before sorting and printing begin. The condition is
        // joined in as text that brings its own WHERE; an empty one selects the whole table.
        Statement st = m_r.prepare(QStringLiteral("SELECT rowid") +
                                   (sortBy.isEmpty() ? QString() : QStringLiteral(", ") + quoted(sortBy)) +
                                   QStringLiteral(" FROM ") + quoted(table) + where);
        bindAll(st, params);
        while (st.step())
            keys.append({st.int64(0), sortBy.isEmpty() || st.isNull(1) ? QVariant() : QVariant(st.text(1))});
    }
    if (!sortBy.isEmpty()) {
        const bool text = schemaKind(sortBy, QVariant(QString())) == ColumnKind::Text;
        // The values were read as text. Converting them once here saves parsing them again in
        // every comparison of the sort.
        if (!text)
            for (auto& k : keys)
                if (!k.second.isNull())
                    k.second = k.second.toDouble();
        const bool desc = order->second;
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            return desc ? lessForSort(b.second, a.second, text) : lessForSort(a.second, b.second, text);
        });
    }
    QList<qint64> ids;
    ids.reserve(qMin<qsizetype>(keys.size(), m_rowLimit));
    for (const auto& k : std::as_const(keys)) {
        // The limit applies after sorting, so it keeps the first rows of the printed order and not
        // the first ones read.
        if (ids.size() >= m_rowLimit)
            break;
        ids << k.first;
    }
    return ids;
}

RowSet ReportBinding::rowsByKey(Statement& batch, const QList<qint64>& ids, qsizetype from) {
    // SQLite refuses new values on a statement that has been stepped and not reset.
    batch.reset();
    const qsizetype to = qMin<qsizetype>(ids.size(), from + BatchRows);
    // The statement has 500 marks whatever the batch holds. With 1200 keys the third batch binds
    // 200 of them and sets the other 300 to NULL, which matches no row; otherwise the keys of the
    // batch before would still be bound there.
    for (qsizetype i = from; i < from + BatchRows; ++i) {
        if (i < to)
            batch.bind(int(i - from + 1), ids[i]);
        else
            batch.bindNull(int(i - from + 1));
    }
    RowSet read;
    for (int c = 0; c < batch.columnCount(); ++c)
        read.columns << batch.columnName(c);
    read.columns.removeFirst(); // the rowid that keys the batch
    RowSet withKey = read;
    withKey.columns.prepend(QStringLiteral("rowid"));
    // The key column is marked as no text, so it arrives as an integer and can be looked up by
    // value further down.
    readRows(batch, withKey, QList<bool>{false} + textColumnsOf(read.columns));
    setKinds(withKey);
    read.kinds = withKey.kinds.mid(1);
    // Back into the order of the keys.
    QHash<qint64, qsizetype> at;
    // IN does not return the rows in the order of its list, so their places are noted by key and
    // the keys are then walked in order.
    for (qsizetype r = 0; r < withKey.rows.size(); ++r)
        at.insert(withKey.rows[r].first().toLongLong(), r);
    for (qsizetype i = from; i < to; ++i) {
        const auto it = at.constFind(ids[i]);
        if (it == at.constEnd())
            continue; // deleted since the keys were read
        QVariantList row = withKey.rows[*it];
        row.removeFirst();
        read.rows << std::move(row);
    }
    return read;
}

int ReportBinding::printRootTable(const TableEntry& entry, bool filterOn, const SqlFilter& filter,
                                  const QString& sortId, int rootCounter) {
    const QList<qint64> ids = filterOn ? rootKeys(entry.name, filter.sql, filter.params, sortId)
                                       : rootKeys(entry.name, {}, {}, sortId);
    const int roots = qMax(1, m_engine.rootTableCount());
    const int share = int(std::lround(100.0 / roots));
    QStringList marks;
    for (int i = 0; i < BatchRows; ++i)
        marks << QStringLiteral("?");
    // One prepared statement serves every batch; only the bound keys change.
    Statement batch = m_r.prepare(QStringLiteral("SELECT rowid, * FROM ") + quoted(entry.name) +
                                  QStringLiteral(" WHERE rowid IN (") + marks.join(u',') + u')');
    QList<ColumnKind> kinds;
    for (qsizetype from = 0; from < ids.size(); from += BatchRows) {
        RowSet rows = rowsByKey(batch, ids, from);
        batch.reset(); // the station may write between two batches
        // Typed by the first batch, as one read of all rows would have typed them.
        if (kinds.isEmpty())
            kinds = rows.kinds;
        rows.kinds = kinds;
        for (int i = 0; i < rows.rows.size(); ++i) {
            // The progress counts across batches: with 1200 keys and one root table, the hundredth
            // row of the second batch is number 600 and shows 50.
            m_engine.setBoxText(m_boxTitle, int(std::lround(share * rootCounter +
                                                            double(from + i + 1) / ids.size() * share)));
            if (printOneRow(rows, i, entry.name) == code::Cancelled)
                return code::Cancelled;
        }
    }
    return closeTable();
}

int ReportBinding::startJob(int projectType, Output kind, const QString& exportBase, bool targetForPreview) {
    // Project type 1 is a label project and 2 a list. A label preview has a mode of its own; the
    // preview of a list runs as an export, like Excel, PDF and the options dialog.
    const int printMode = kind == Output::Printer                         ? mode::Printer
                          : (projectType == 1 && kind == Output::Preview) ? mode::Preview
                                                                          : mode::Export;
    // On failure the code stays in m_status for startFailed, and the caller is the one to end the
    // job.
    m_status = m_engine.start(projectType, m_projectPath, printMode, 2, m_boxTitle);
    if (m_status != code::Ok)
        return m_status;
    // PRV becomes the preset target, which the options dialog may still change.
    if (targetForPreview && (kind == Output::Preview || kind == Output::Options))
        m_status = m_engine.setOption(OptionExportTarget, QStringLiteral("PRV"));
    if (kind == Output::Excel || kind == Output::Pdf) {
        const QString target = kind == Output::Excel ? QStringLiteral("XLS") : QStringLiteral("PDF");
        // A refused target is returned like a failed start. The base name Journal_05_03_2024
        // becomes Journal_05_03_2024.PDF in the export folder.
        m_status = m_engine.setOption(OptionExportTarget, target);
        m_engine.setExportParameter(1, target, QStringLiteral("Export.File"), exportBase + u'.' + target);
        m_engine.setExportParameter(1, target, QStringLiteral("Export.Path"), exportFolder());
        m_engine.setExportParameter(1, target, QStringLiteral("Export.Quiet"), QStringLiteral("1"));
        m_engine.setExportParameter(1, target, QStringLiteral("Export.ShowResult"), QStringLiteral("1"));
    }
    return m_status;
}

// Takes its code from m_status and its detail from the engine's last error, so nothing that
// overwrites m_status may come between the failure and this call.
std::optional<RunMessage> ReportBinding::startFailed(bool withCode) const {
    QString text = QLatin1String(ErrorStart);
    if (withCode)
        text += QStringLiteral("\nError No: %1").arg(m_status);
    const QString detail = m_engine.lastError();
    if (!detail.isEmpty())
        text += u'\n' + detail;
    return RunMessage{MessageIcon::None, programTitle(), text};
}

// The preview files are deleted even when showing them failed. The error of showing takes
// precedence over that of deleting, and either is reported only for a list printed over the table
// structure.
std::optional<RunMessage> ReportBinding::previewAndDelete(bool listOverStructure) {
    const int shown = m_engine.showPreview(m_projectPath);
    const int deleted = m_engine.deletePreviewFiles(m_projectPath);
    const int rc = shown != code::Ok ? shown : deleted;
    if (rc != code::Ok && listOverStructure)
        return RunMessage{MessageIcon::None, programTitle(),
                          QStringLiteral("Fehler beim Preview erstellen\nError No: %1").arg(rc)};
    return std::nullopt;
}

std::optional<RunMessage> ReportBinding::listedrucken(Output kind, const QString& exportBase, bool filterOn,
                                                      const SqlFilter& filter) {
    if (kind != Output::PrinterSetup)
        m_status = m_engine.setProjectPrinter(2, m_projectPath, 0, {});
    // The fields and relations must be known before the job starts, and the printer setup gets
    // them as well. The setup starts no job, so there is none to end.
    datenstrukturdefinieren();
    if (kind == Output::PrinterSetup) {
        m_engine.printerSetup(2, m_projectPath);
        return std::nullopt;
    }
    if (startJob(2, kind, exportBase, true) != code::Ok) {
        m_engine.end(0); // a start that failed half-way leaves no job behind
        return startFailed(true);
    }
    if (kind == Output::Options &&
        m_engine.optionsDialog(QStringLiteral("Choose printing options")) == code::Cancelled) {
        m_engine.end(0);
        return std::nullopt;
    }
    // The target is read after the dialog, where the user may have changed it, and before end
    // closes the job.
    const QString target = m_engine.option(OptionExportTarget);
    // The first page is opened before any row is sent, and print is repeated for as long as it
    // reports a full page.
    while (m_engine.print() == code::PageFull) {
    }
    int result = code::NextTable;
    // One pass per root table: closing a table answers NextTable while another follows, and n
    // moves the progress on by one share. A project without root tables goes straight to the end.
    for (int n = 0; m_engine.rootTableCount() > 0 && result == code::NextTable; ++n) {
        const QString table = m_engine.currentTable();
        const QString sortId = m_engine.currentTableSortOrder();
        // A table name the station does not have is printed as an empty table, so the engine can
        // still go on to the next one.
        const auto t = std::find_if(m_tables.cbegin(), m_tables.cend(), [&](const TableEntry& e) {
            return e.name.compare(table, Qt::CaseInsensitive) == 0;
        });
        // Every row of the query is printed, a batch at a time.
        result = t == m_tables.cend() ? tabelledrucken(true, RowSet(), table, sortId, n)
                                      : printRootTable(*t, filterOn, filter, sortId, n);
        if (result == code::Cancelled)
            return std::nullopt; // the job was ended where the cancel arrived
    }
    const int ended = m_engine.end(0);
    if (ended == code::Cancelled)
        return std::nullopt; // cancelled in the progress box after the last row
    if (ended != code::Ok)
        return RunMessage{MessageIcon::Error, programTitle(), m_engine.lastError()};
    // The preview is shown once the job has ended, because it is the job that writes the files.
    if (target == QLatin1String("PRV"))
        return previewAndDelete(true);
    return std::nullopt;
}

std::optional<RunMessage> ReportBinding::einfachelistedrucken(Output kind, const QString& exportBase) {
    m_engine.clearFields();
    // The first row makes the field names and types known before the project is opened. If the
    // query has no rows, no field is defined.
    defineQueryRow(0, true);
    m_status = m_engine.setProjectPrinter(2, m_projectPath, 0, {});
    if (startJob(2, kind, exportBase, false) != code::Ok) {
        m_engine.end(0);
        return startFailed(true);
    }
    if (kind == Output::Options)
        m_status = m_engine.optionsDialog(QStringLiteral("Choose printing options"));
    // m_status holds the dialog's answer if there was one, otherwise the Ok of the start.
    if (m_status == code::Cancelled) {
        m_engine.end(0);
        return std::nullopt;
    }
    m_engine.print();
    const int rows = int(m_query.rows.size());
    for (int i = 0; i < rows; ++i) {
        m_engine.setBoxText(m_boxTitle, int(std::lround(100.0 * (i + 1) / rows)));
        defineQueryRow(i, true);
        m_status = m_engine.printFields();
        while (m_status == code::PageFull) {
            m_engine.print();
            m_status = m_engine.printFields();
        }
        if (m_status == code::Cancelled)
            break;
    }
    // After a cancel the table is not closed any more, but the job is still ended below.
    if (m_status != code::Cancelled) {
        do
            m_status = m_engine.printFieldsEnd();
        while (m_status == code::PageFull && (m_engine.print(), true));
    }
    // The option has to be read while the job is still open.
    const QString target = m_engine.option(OptionExportTarget);
    const int ended = m_engine.end(0);
    if (m_status == code::Cancelled || ended == code::Cancelled)
        return std::nullopt;
    if (ended != code::Ok)
        return RunMessage{MessageIcon::Error, programTitle(), m_engine.lastError()};
    // startJob was told not to preset PRV here, so a plain preview is recognised by its kind, and
    // the target counts only after the options dialog.
    if (kind == Output::Preview || (kind == Output::Options && target == QLatin1String("PRV")))
        return previewAndDelete(false);
    return std::nullopt;
}

int ReportBinding::einfachelisteentwerfen() {
    m_engine.clearFields();
    defineQueryRow(0, true);
    // The guard clears m_designOverQuery on every way out of the function, an exception included.
    // The assignment in its initialiser sets the flag and hands over the reference to it.
    struct Flag {
        bool& on;
        ~Flag() { on = false; }
    } flag{m_designOverQuery = true};
    return m_engine.design(QStringLiteral("Design report"), 2, m_projectPath);
}

std::optional<RunMessage> ReportBinding::etikettendrucken(Output kind, const QString& exportBase, int count,
                                                          const std::function<void(int)>& defineLabel) {
    // The variables must exist before the project is opened. defineLabel is therefore called twice
    // with 0, here and in the loop, and must not count its calls. With a count of 0 this is its
    // only call, and no label is printed.
    if (defineLabel)
        defineLabel(0);
    if (startJob(1, kind, exportBase, false) != code::Ok) {
        m_engine.end(0);
        RunMessage m{MessageIcon::None, programTitle(), QLatin1String(ErrorStart)};
        if (!m_engine.lastError().isEmpty())
            m.text += u'\n' + m_engine.lastError();
        return m;
    }
    if (kind == Output::Options &&
        m_engine.optionsDialog(QStringLiteral("Choose printing options")) == code::Cancelled) {
        m_engine.end(0);
        return std::nullopt;
    }
    const QString target = m_engine.option(OptionExportTarget);
    for (int i = 0; i < count; ++i) {
        if (defineLabel)
            defineLabel(i);
        // print puts out the label with the variables as they stand, so defineLabel has to run
        // before it for each one.
        m_status = m_engine.print();
        m_engine.setBoxText(QStringLiteral("Printing label..."), int(std::lround(100.0 * (i + 1) / count)));
        if (m_status == code::Cancelled)
            break;
    }
    const int ended = m_engine.end(0);
    // A cancel may show up during the labels or only when the job is ended; both finish quietly
    // without a message.
    if (m_status == code::Cancelled || ended == code::Cancelled)
        return std::nullopt;
    if (ended != code::Ok)
        return RunMessage{MessageIcon::Error, programTitle(), m_engine.lastError()};
    // For labels a plain preview is shown by its own print mode; this branch serves a job whose
    // target is PRV, as the options dialog can choose it.
    if (target == QLatin1String("PRV"))
        return previewAndDelete(false);
    return std::nullopt;
}

} // namespace kvt::reports
