/*
 * Turns the year, month and day filter and the chosen sort column into SQL and serves the result
 * to a table view as a read-only, lazily loaded model. A refresh fixes the query, its parameters
 * and the row count. After that, data() goes through rowAt() and loadPage() to the cached pages,
 * and a page finds its records by the keys that keyAt() loads in chunks. Keys, chunk flags, pages
 * and count are shared mutable state belonging to one refresh, so they are reset together. The
 * free functions below the model delete a delivery and answer questions about suppliers with
 * queries of their own.
 */
#include "reception/DeliveryList.h"

#include "database/Database.h"
#include "database/NameOrder.h"
#include "database/SideStorage.h"
#include "forwarding/Outbox.h"
#include "texts/Catalogue.h"
#include "traces/TraceStore.h"

namespace kvt {

namespace {

// A grid column: its default header caption and the database field that headerData() hands out
// under Qt::UserRole.
struct Column {
    const char* caption;
    const char* field;
};

// The position in this table is the column number that shown() switches on and that data() uses to
// choose the alignment, so a column moved or inserted here must be moved there too.
constexpr Column Columns[] = {
    {"Nummer", "Nummer"},
    {"ID", "IDWaage"},
    {"Datum Beginn", "DatumBeginn"},
    {"Zeit Beginn", "ZeitBeginn"},
    {"Datum Ende", "DatumEnde"},
    {"Zeit Ende", "ZeitEnde"},
    {"Gewicht", "Gewicht"},
    {"Adr.Nr.", "AdresseNummer"},
    {"Lieferant", "AdresseBezeichnung"},
    {"Probenummer", "ProbeNummer"},
};
constexpr int ColumnCount = int(std::size(Columns));

// A sortable column and the fields to order by, most significant first.
struct SortOrder {
    const char* column;
    QStringList fields;
};

// IDWaage and ProbeNummer have no entry, which is why sortOrderForColumn() yields nullopt for
// them. Dates fall back on the time and times on the date, so that deliveries of the same day or
// the same time still come in a sensible order.
const QList<SortOrder>& sortOrders() {
    static const QList<SortOrder> orders = {
        {"Nummer", {"Nummer"}},
        {"DatumBeginn", {"DatumBeginn", "ZeitBeginn", "Nummer"}},
        {"ZeitBeginn", {"ZeitBeginn", "DatumBeginn", "Nummer"}},
        {"DatumEnde", {"DatumEnde", "ZeitEnde", "Nummer"}},
        {"ZeitEnde", {"ZeitEnde", "DatumEnde", "Nummer"}},
        {"Gewicht", {"Gewicht", "Nummer"}},
        {"AdresseNummer", {"AdresseNummer", "Nummer"}},
        {"AdresseBezeichnung", {"AdresseBezeichnung", "Nummer"}},
    };
    return orders;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The text that follows every text starting with `prefix` in the byte order SQLite compares in.
QString prefixEnd(const QString& prefix) {
    QString end = prefix;
    // Raises the last character by one: "2024" becomes "2025" and "202409" becomes "20240:", since
    // ':' follows '9'. The result is a bound for comparing texts and need not be a date. The
    // prefix must not be empty, as there would be no last character to raise.
    end[end.size() - 1] = QChar(end.at(end.size() - 1).unicode() + 1);
    return end;
}

// readRow() reads these columns by position, so the order here and the indexes there must change
// together.
const QString RowColumns = QStringLiteral(
    "\"LNummer\", \"Nummer\", \"IDWaage\", \"DatumBeginn\", \"ZeitBeginn\", \"DatumEnde\", \"ZeitEnde\", "
    "\"Gewicht\", \"AdresseNummer\", \"AdresseBezeichnung\", \"ProbeNummer\"");

// Keeps a NULL apart from a stored 0, so that the grid shows an empty cell for the one and "0" for
// the other.
std::optional<qint64> optionalInt(const Statement& st, int col) {
    if (st.isNull(col))
        return std::nullopt;
    return st.int64(col);
}

DeliveryRow readRow(const Statement& st) {
    DeliveryRow r;
    r.lnummer = st.int64(0);
    r.nummer = optionalInt(st, 1);
    r.idWaage = optionalInt(st, 2);
    r.datumBeginn = st.text(3);
    r.zeitBeginn = st.text(4);
    r.datumEnde = st.text(5);
    r.zeitEnde = st.text(6);
    // A delivery without a weight keeps an empty optional and so shows a blank cell, not a zero
    // weight.
    if (!st.isNull(7))
        r.gewicht = st.currency(7);
    r.adresseNummer = optionalInt(st, 8);
    r.bezeichnung = st.text(9);
    r.probeNummer = st.text(10);
    return r;
}

} // namespace

// Year 2024 with month 3 gives the range "202403" to "202404", the end excluded. Year 2024 with
// day 5 but no month gives the range "2024" to "2025" plus a substr test for "05". The parameters
// are appended in the order of their question marks, and callers bind them in that order.
FilterSql filterSql(const DeliveryFilter& filter) {
    FilterSql sql;
    // The NULL test is needed because in SQL NULL <> -1 is not true, so rows without a value in
    // Aktiv would drop out.
    QStringList conditions = {QStringLiteral("(\"Aktiv\" IS NULL OR \"Aktiv\" <> -1)")};
    // A leading run of chosen parts is a prefix of DatumBeginn: a range the date index can serve.
    QString prefix;
    if (filter.year > 0) {
        prefix = QString::number(filter.year).rightJustified(4, QLatin1Char('0'));
        if (filter.month > 0) {
            prefix += twoDigits(filter.month);
            if (filter.day > 0)
                prefix += twoDigits(filter.day);
        }
        conditions << QStringLiteral("\"DatumBeginn\" >= ? AND \"DatumBeginn\" < ?");
        sql.parameters << prefix << prefixEnd(prefix);
    }
    // Without a year the month is not at the start of the text, so it is cut out of yyyymmdd;
    // substr counts from 1, which puts the month at 5 and the day at 7.
    if (filter.month > 0 && filter.year <= 0) {
        conditions << QStringLiteral("substr(\"DatumBeginn\", 5, 2) = ?");
        sql.parameters << twoDigits(filter.month);
    }
    // The day is part of the prefix when both year and month are chosen; a gap before it calls for
    // this separate test.
    if (filter.day > 0 && (filter.year <= 0 || filter.month <= 0)) {
        conditions << QStringLiteral("substr(\"DatumBeginn\", 7, 2) = ?");
        sql.parameters << twoDigits(filter.day);
    }
    sql.where = conditions.join(QStringLiteral(" AND "));
    return sql;
}

// Ignores case when matching but returns the table's own spelling, because orderBySql() and
// refresh() compare the sort order exactly.
std::optional<QString> sortOrderForColumn(const QString& field) {
    for (const SortOrder& o : sortOrders())
        if (field.compare(QLatin1String(o.column), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(o.column);
    return std::nullopt;
}

QString orderBySql(const QString& sortOrder) {
    QStringList fields = {QStringLiteral("Nummer")};
    for (const SortOrder& o : sortOrders())
        if (sortOrder == QLatin1String(o.column))
            fields = o.fields;
    QStringList quotedFields;
    for (const QString& f : std::as_const(fields))
        quotedFields << nameorder::orderTerm(f); // supplier names in the language's order
    // LNummer last keeps rows of equal keys in a stable order from one refresh to the next.
    quotedFields << quoted(QStringLiteral("LNummer"));
    return QStringLiteral("ORDER BY ") + quotedFields.join(QStringLiteral(", "));
}

// Rearranges by position without checking the text: "20240315" becomes "15.03.2024".
QString shownDate(const QString& stored) {
    if (stored.isEmpty())
        return QString();
    return stored.mid(6, 2) + QLatin1Char('.') + stored.mid(4, 2) + QLatin1Char('.') + stored.left(4);
}

// "073005" becomes "07:30:05".
QString shownTime(const QString& stored) {
    if (stored.isEmpty())
        return QString();
    return stored.left(2) + QLatin1Char(':') + stored.mid(2, 2) + QLatin1Char(':') + stored.mid(4, 2);
}

DeliveryListModel::DeliveryListModel(QObject* parent) : QAbstractTableModel(parent) {
    for (const Column& c : Columns)
        m_captions << QString::fromUtf8(c.caption);
}

void DeliveryListModel::clear() {
    beginResetModel();
    m_count = 0;
    m_keys.clear();
    m_keyChunks.clear();
    m_pages.clear();
    endResetModel();
}

// Keeps a pointer to the database for later loading, so the database must outlive the model's use
// of it. Pages and keys of the previous list are dropped first, since row numbers mean something
// else under a new filter or order.
void DeliveryListModel::refresh(Database& db, const DeliveryFilter& filter, const QString& sortOrder) {
    beginResetModel();
    m_db = &db;
    m_count = 0;
    m_keys.clear();
    m_keyChunks.clear();
    m_pages.clear();
    m_locale = catalogue::locale();
    const FilterSql where = filterSql(filter);
    m_where = where.where;
    m_parameters = where.parameters;
    const QString order = orderBySql(sortOrder);
    m_keySql = QStringLiteral("SELECT \"LNummer\", \"Nummer\" FROM \"Übernahmen\" WHERE ") + where.where +
               QLatin1Char(' ') + order;
    // The same order backwards (every term descending; LNummer last makes it total), for chunks
    // near the end of the list.
    QStringList terms = order.mid(QStringLiteral("ORDER BY ").size()).split(QStringLiteral(", "));
    for (QString& t : terms)
        t += QStringLiteral(" DESC");
    m_reverseKeySql = QStringLiteral("SELECT \"LNummer\", \"Nummer\" FROM \"Übernahmen\" WHERE ") +
                      where.where + QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    // Stays true for an unknown sort order, matching orderBySql(), which then sorts by Nummer as
    // well.
    m_byNummer = true;
    for (const SortOrder& o : sortOrders())
        if (sortOrder == QLatin1String(o.column))
            m_byNummer = o.fields == QStringList{QStringLiteral("Nummer")};
    try {
        if (filter.year > 0) {
            // A year or less is read whole, in one pass the date index serves.
            loadAllKeys();
        } else {
            m_count = countRows(filter);
            m_keys.resize(m_count);
            // Rounds up to whole chunks: 5000 rows give (5000 + 2047) / 2048 = 3 chunks, the last
            // one partly filled.
            m_keyChunks.fill(false, (m_count + KeyChunk - 1) / KeyChunk);
            // Reading the first chunk here lets a failure reach the caller as an exception;
            // keyAt() swallows errors of later chunks.
            if (m_count > 0)
                loadKeys(0);
        }
    } catch (const DbError&) {
        // The reset begun above has to be ended before the exception leaves, or attached views
        // would stay in the middle of a reset.
        m_count = 0;
        m_keys.clear();
        m_keyChunks.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

// Expects a filter without a year, as refresh() ensures: the shortcut below looks at month and day
// alone and would count the whole table for a year.
int DeliveryListModel::countRows(const DeliveryFilter& filter) const {
    auto count = [this](const QString& sql, const QStringList& parameters) {
        Statement st = m_db->prepare(sql);
        for (int i = 0; i < parameters.size(); ++i)
            st.bind(i + 1, parameters[i]);
        st.step();
        return int(st.int64(0));
    };
    if (filter.month <= 0 && filter.day <= 0) {
        // Every delivery but the hidden ones: the table's count comes from its smallest index, the
        // hidden ones from their own (see registerDeliveryListStorage).
        return count(QStringLiteral("SELECT count(*) FROM \"Übernahmen\""), {}) -
               count(QStringLiteral("SELECT count(*) FROM \"Übernahmen\" WHERE \"Aktiv\" = -1"), {});
    }
    return count(QStringLiteral("SELECT count(*) FROM \"Übernahmen\" WHERE ") + m_where, m_parameters);
}

// Serves two cases. In refresh() with a year the chunk flags are still empty and the result sets
// the row count; from ensureAllKeys() the count is already known to the views and must not change
// outside a reset.
void DeliveryListModel::loadAllKeys() const {
    Statement st = m_db->prepare(m_keySql);
    for (int i = 0; i < m_parameters.size(); ++i)
        st.bind(i + 1, m_parameters[i]);
    // Collected in a local list first, so that an error halfway leaves the keys loaded so far
    // untouched.
    QVector<Key> keys;
    keys.reserve(m_count);
    while (st.step())
        keys.append(Key{st.int64(0), st.int64(1)});
    // The list as counted keeps its length; rows stored meanwhile wait for the next refresh.
    if (m_keyChunks.isEmpty())
        m_count = int(keys.size());
    // Surplus keys are cut off; if rows have gone meanwhile, the tail is padded with zero keys.
    keys.resize(m_count);
    m_keys = keys;
    m_keyChunks.fill(true, (m_count + KeyChunk - 1) / KeyChunk);
}

void DeliveryListModel::loadKeys(int chunk) const {
    if (!m_db || !m_db->isOpen())
        return;
    const int first = chunk * KeyChunk;
    // With 5000 rows, chunk 1 covers rows 2048 to 4095. 904 rows follow it and 2048 precede it, so
    // it is read backwards with LIMIT 2048 OFFSET 904 and filled from row 4095 down.
    const int last = qMin(m_count, first + KeyChunk);
    // From whichever end of the list is nearer, so that the last rows are as quick as the first.
    const bool fromEnd = first > m_count - last;
    Statement st =
        m_db->prepare((fromEnd ? m_reverseKeySql : m_keySql) + QStringLiteral(" LIMIT ? OFFSET ?"));
    int n = 0;
    for (; n < m_parameters.size(); ++n)
        st.bind(n + 1, m_parameters[n]);
    st.bind(n + 1, qint64(last - first));
    st.bind(n + 2, qint64(fromEnd ? m_count - last : first));
    if (fromEnd) {
        for (int row = last - 1; row >= first && st.step(); --row)
            m_keys[row] = Key{st.int64(0), st.int64(1)};
    } else {
        for (int row = first; row < last && st.step(); ++row)
            m_keys[row] = Key{st.int64(0), st.int64(1)};
    }
    // Set after the reading, so a chunk that failed with an exception is tried again at the next
    // access.
    m_keyChunks[chunk] = true;
}

bool DeliveryListModel::ensureAllKeys() const {
    if (!m_keyChunks.contains(false))
        return true;
    if (!m_db || !m_db->isOpen())
        return false;
    try {
        loadAllKeys();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Yields a zero key for a row out of range or a chunk that cannot be read, so lnummerAt() and
// nummerAt() return 0 there.
DeliveryListModel::Key DeliveryListModel::keyAt(int row) const {
    if (row < 0 || row >= m_count)
        return Key{};
    const int chunk = row / KeyChunk;
    if (!m_keyChunks[chunk]) {
        try {
            loadKeys(chunk);
        } catch (const DbError&) {
            // A list whose file is released or locked shows empty rows until the next refresh.
            return Key{};
        }
    }
    return m_keys[row];
}

// A table has no child rows, so a valid parent has none.
int DeliveryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

int DeliveryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

void DeliveryListModel::loadPage(int page) const {
    const int first = page * PageSize;
    const int last = qMin(m_count, first + PageSize);
    // Starts out as empty optionals; a delivery deleted since its key was read keeps one and shows
    // as a blank row.
    QVector<std::optional<DeliveryRow>> rows(last - first);
    if (m_db && m_db->isOpen() && last > first) {
        // IN returns the records in no promised order, so this map leads each one back to its
        // place in the page.
        QHash<qint64, int> position;
        QStringList marks;
        for (int i = first; i < last; ++i) {
            position.insert(keyAt(i).lnummer, i - first);
            marks << QStringLiteral("?");
        }
        try {
            Statement st = m_db->prepare(QStringLiteral("SELECT ") + RowColumns +
                                         QStringLiteral(" FROM \"Übernahmen\" WHERE \"LNummer\" IN (") +
                                         marks.join(QLatin1Char(',')) + QLatin1Char(')'));
            for (int i = first; i < last; ++i)
                st.bind(i - first + 1, keyAt(i).lnummer);
            while (st.step()) {
                DeliveryRow r = readRow(st);
                rows[position.value(r.lnummer)] = r;
            }
        } catch (const DbError&) {
            // A list whose file is released or locked shows empty rows until the next refresh.
        }
    }
    // Scrolling through every delivery must not keep them all in memory.
    if (m_pages.size() >= 64)
        m_pages.clear();
    m_pages.insert(page, rows);
}

// Row 300 lies on page 2 at position 44, as 300 = 2 * 128 + 44.
std::optional<DeliveryRow> DeliveryListModel::rowAt(int row) const {
    if (row < 0 || row >= m_count)
        return std::nullopt;
    const int page = row / PageSize;
    if (!m_pages.contains(page))
        loadPage(page);
    return m_pages.value(page).value(row % PageSize);
}

// The weight uses the locale taken at the last refresh, so a change of language reaches it with
// the next one.
QString DeliveryListModel::shown(const DeliveryRow& r, int column) const {
    auto number = [](const std::optional<qint64>& n) { return n ? QString::number(*n) : QString(); };
    switch (column) {
    case 0:
        return number(r.nummer);
    case 1:
        return number(r.idWaage);
    case 2:
        return shownDate(r.datumBeginn);
    case 3:
        return shownTime(r.zeitBeginn);
    case 4:
        return shownDate(r.datumEnde);
    case 5:
        return shownTime(r.zeitEnde);
    case 6:
        return r.gewicht ? r.gewicht->toString(m_locale, 0) : QString();
    case 7:
        return number(r.adresseNummer);
    case 8:
        return r.bezeichnung;
    case 9:
        return r.probeNummer;
    }
    return QString();
}

QVariant DeliveryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count)
        return {};
    // Answered before rowAt(), so asking for the alignment causes no database read.
    if (role == Qt::TextAlignmentRole) {
        const int c = index.column();
        const bool number = c == 0 || c == 1 || c == 6 || c == 7;
        return QVariant::fromValue(
            Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole)
        return {};
    const std::optional<DeliveryRow> r = rowAt(index.row());
    return r ? shown(*r, index.column()) : QString();
}

QVariant DeliveryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_captions.value(section);
    // The field name lets a header click be passed on to sortOrderForColumn(), independent of the
    // caption, which setHeaderData() can change.
    if (role == Qt::UserRole)
        return QString::fromUtf8(Columns[section].field);
    return {};
}

bool DeliveryListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                      int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_captions[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

int DeliveryListModel::firstRowWithNumberAtLeast(qint64 nummer) const {
    if (m_byNummer && m_db && m_db->isOpen()) {
        // In Nummer order the rows before it are exactly those with a smaller number.
        try {
            Statement st = m_db->prepare(QStringLiteral("SELECT count(*) FROM \"Übernahmen\" WHERE ") +
                                         m_where + QStringLiteral(" AND ifnull(\"Nummer\", 0) < ?"));
            int n = 0;
            for (; n < m_parameters.size(); ++n)
                st.bind(n + 1, m_parameters[n]);
            st.bind(n + 1, nummer);
            st.step();
            // The count of smaller numbers is itself the row index: with 3, 5, 5, 9 and a search
            // for 5, one row is smaller, so the answer is row 1. A search for 10 counts 4, which
            // is past the end and gives -1.
            const int row = int(st.int64(0));
            return row < m_count ? row : -1;
        } catch (const DbError&) {
            return -1;
        }
    }
    // In another order the numbers are scattered, so the keys are searched from the top; the hit
    // is the first in list order, not the smallest number.
    if (!ensureAllKeys())
        return -1;
    for (int i = 0; i < m_count; ++i)
        if (m_keys[i].nummer >= nummer)
            return i;
    return -1;
}

// A correct hint costs at most one chunk of keys, while a miss reads the keys of the entire list.
int DeliveryListModel::rowOf(qint64 lnummer, int hint) const {
    if (hint >= 0 && hint < m_count && keyAt(hint).lnummer == lnummer)
        return hint;
    if (!ensureAllKeys())
        return -1;
    for (int i = 0; i < m_count; ++i)
        if (m_keys[i].lnummer == lnummer)
            return i;
    return -1;
}

// SQLite uses a partial index when the query's condition implies the index's own, so the condition
// Aktiv = -1 here and in countRows() must stay alike.
void registerDeliveryListStorage() {
    // The hidden deliveries in an index of their own, so that "Alle" is counted without reading
    // every row.
    sidestorage::addTable({QStringLiteral("main"),
                           QStringLiteral("Übernahmen_verborgen"),
                           {QStringLiteral("CREATE INDEX IF NOT EXISTS main.\"Übernahmen_verborgen\" ON "
                                           "\"Übernahmen\"(\"LNummer\") WHERE \"Aktiv\" = -1")}});
}

// The Nummer is read before the row goes, because the caller gets it back afterwards. The
// forwarding and trace bookkeeping runs ahead of the commit, within the same transaction as the
// deletion.
std::optional<qint64> deleteDelivery(Database& db, qint64 lnummer) {
    Transaction tx(db);
    Statement find =
        db.prepare(QStringLiteral("SELECT \"Nummer\" FROM \"Übernahmen\" WHERE \"LNummer\" = ?"));
    find.bind(1, lnummer);
    if (!find.step())
        return std::nullopt;
    const qint64 nummer = find.int64(0);
    find.reset();
    Statement del = db.prepare(QStringLiteral("DELETE FROM \"Übernahmen\" WHERE \"LNummer\" = ?"));
    del.bind(1, lnummer);
    del.exec();
    forwarding::noteDelivery(db, lnummer);
    traces::forgetDelivery(db, lnummer);
    tx.commit();
    return nummer;
}

// Times are stored as hhmmss text of fixed length, so comparing text compares times: "115959" is
// before "120000", and 12:00:00 itself belongs to the afternoon. Rows without an Adresse do not
// count, since COUNT(DISTINCT) skips NULL.
int supplierCountHalfDay(Database& db, const QDateTime& now) {
    const bool afternoon = now.time().hour() >= 12;
    Statement st = db.prepare(
        QStringLiteral("SELECT COUNT(DISTINCT \"Adresse\") FROM \"Übernahmen\" WHERE \"DatumBeginn\" = ? AND "
                       "\"ZeitBeginn\" ") +
        (afternoon ? QStringLiteral(">= ?") : QStringLiteral("< ?")));
    st.bind(1, now.date().toString(QStringLiteral("yyyyMMdd")));
    st.bind(2, QStringLiteral("120000"));
    return st.step() ? int(st.int64(0)) : 0;
}

bool hasActiveSupplier(Database& db) {
    Statement st = db.prepare(
        QStringLiteral("SELECT 1 FROM \"Adressen\" WHERE \"Aktiv\" = 1 AND \"Nummer\" > 0 LIMIT 1"));
    // One row is enough for the answer, so the query stops at the first match and whether a row
    // came back is the result.
    return st.step();
}

} // namespace kvt
