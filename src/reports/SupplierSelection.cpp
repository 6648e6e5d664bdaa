/*
 * Turns the supplier choice into SQL on the Adressen table and keeps the chosen rows flagged in
 * its Status column. The free functions supply conditions and orders as text fragments, which the
 * methods join into complete statements. A global choice goes from auswahlfilter to uebernehmen,
 * which rewrites the flags; the grid changes flags through setShownStatus and setStatus, and
 * einzelauswahl reads them back as a condition. Parameters travel beside the SQL in a SqlFilter
 * and must stay in the order of its question marks.
 */
#include "reports/SupplierSelection.h"

#include "database/Database.h"
#include "database/Schema.h"

#include <QSettings>

namespace kvt::reports {

namespace {

// Separates the chosen Anschrift2 texts inside their one parameter; no typed address holds it.
constexpr QChar UnitSeparator(0x1f);

QString settingsKey(const QString& gridName) {
    return QStringLiteral("Grd_Sortierung/Aus_") + gridName;
}

// Positions count from 1 in list order. Integers are bound as numbers and anything else as its
// text, so a null variant arrives as empty text, not as NULL.
void bindAll(Statement& st, const QVariantList& params) {
    int i = 1;
    for (const QVariant& p : params) {
        if (p.typeId() == QMetaType::LongLong || p.typeId() == QMetaType::Int)
            st.bind(i++, qint64(p.toLongLong()));
        else
            st.bind(i++, p.toString());
    }
}

} // namespace

// Even All yields a real condition, so callers can append further AND terms without a special
// case. A row whose Aktiv is NULL passes none of the three, since a comparison with NULL is not
// true.
QString activeCondition(ActiveFilter filter) {
    switch (filter) {
    case ActiveFilter::Active:
        break;
    case ActiveFilter::Inactive:
        return QStringLiteral("\"Aktiv\" = 0");
    case ActiveFilter::All:
        return QStringLiteral("\"Aktiv\" >= 0");
    }
    return QStringLiteral("\"Aktiv\" = 1");
}

// The leading blank lets the text be appended directly to a condition. Index 0 and any unknown
// index sort by Nummer.
QString printOrder(int sortIndex) {
    switch (sortIndex) {
    case 1:
        return QStringLiteral(" ORDER BY \"Code\", \"Name\" COLLATE NAMES");
    case 2:
        return QStringLiteral(" ORDER BY \"Name\" COLLATE NAMES, \"Code\"");
    default:
        return QStringLiteral(" ORDER BY \"Nummer\", \"Name\" COLLATE NAMES");
    }
}

QString gridOrder(GridSort sort) {
    switch (sort) {
    case GridSort::Status:
        return QStringLiteral(" ORDER BY \"Status\"");
    case GridSort::Name:
        return QStringLiteral(" ORDER BY \"Name\" COLLATE NAMES, \"Status\"");
    case GridSort::Nummer:
        break;
    }
    return QStringLiteral(" ORDER BY \"Nummer\", \"Status\"");
}

QString gridSortText(GridSort sort) {
    switch (sort) {
    case GridSort::Status:
        return QStringLiteral("status");
    case GridSort::Name:
        return QStringLiteral("Name");
    case GridSort::Nummer:
        break;
    }
    return QStringLiteral("nummer");
}

// Ignoring case matters for the round trip: gridSortText writes "Name" with a capital, while the
// comparison here uses "name".
GridSort gridSortOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("status"), Qt::CaseInsensitive) == 0)
        return GridSort::Status;
    if (t.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
        return GridSort::Name;
    return GridSort::Nummer;
}

GridSort rememberedGridSort(const QString& gridName) {
    QSettings s(QStringLiteral("KVT420"), QStringLiteral("KVT420"));
    return gridSortOf(s.value(settingsKey(gridName), QStringLiteral("nummer")).toString());
}

void rememberGridSort(const QString& gridName, GridSort sort) {
    QSettings s(QStringLiteral("KVT420"), QStringLiteral("KVT420"));
    s.setValue(settingsKey(gridName), gridSortText(sort));
}

bool SupplierSelection::anyPasses(ActiveFilter filter) {
    Statement st = m_db.prepare(QStringLiteral("SELECT 1 FROM \"Adressen\" WHERE ") +
                                activeCondition(filter) + QStringLiteral(" LIMIT 1"));
    return st.step();
}

// The TRIM(IFNULL(...)) expression has to stay the same as in auswahlfilter, which compares the
// values listed here with the rows again.
QStringList SupplierSelection::anschriftValues(ActiveFilter filter) {
    Statement st = m_db.prepare(QStringLiteral("SELECT DISTINCT TRIM(IFNULL(\"Anschrift2\", '')) AS a FROM "
                                               "\"Adressen\" WHERE ") +
                                activeCondition(filter) +
                                QStringLiteral(" AND \"Nummer\" > 0 ORDER BY a COLLATE NAMES"));
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

QString SupplierSelection::gridCondition(ActiveFilter filter, bool restricted) {
    // Every supplier passing the filter has its Anschrift2 among the filter's values, so the
    // restriction to those values is the filter itself.
    return restricted
               ? QStringLiteral(" WHERE ") + activeCondition(filter) + QStringLiteral(" AND \"Nummer\" > 0")
               : QString();
}

// The column order of the SELECT must match the field order of SupplierRow, because the rows are
// filled by position. A missing Status reads as 0.
QList<SupplierRow> SupplierSelection::gridRows(ActiveFilter filter, bool restricted, GridSort sort) {
    Statement st = m_db.prepare(
        QStringLiteral("SELECT \"LNummer\", IFNULL(\"Status\", 0), \"Nummer\", \"Name\" FROM \"Adressen\"") +
        gridCondition(filter, restricted) + gridOrder(sort));
    QList<SupplierRow> rows;
    while (st.step())
        rows.append({st.int64(0), int(st.int16(1)), st.int64(2), st.text(3)});
    return rows;
}

std::optional<SqlFilter> SupplierSelection::auswahlfilter(ActiveFilter filter, bool allSelected,
                                                          const QStringList& selected) {
    SqlFilter f;
    f.sql = activeCondition(filter);
    if (!allSelected) {
        if (selected.isEmpty())
            return std::nullopt;
        // Separators on both sides make the search match whole entries. With "Nord" and "Süd"
        // chosen the parameter is |Nord|Süd| (| standing for char 31): a row with "Nord" looks for
        // |Nord| and is found, one with "Nor" looks for |Nor| and is not. One parameter serves any
        // number of entries.
        f.sql +=
            QStringLiteral(" AND instr(?, char(31) || TRIM(IFNULL(\"Anschrift2\", '')) || char(31)) > 0");
        f.params << QVariant(UnitSeparator + selected.join(UnitSeparator) + UnitSeparator);
    }
    // IS NOT keeps rows whose Name is NULL, which <> would drop. This parameter is appended second
    // because its question mark comes after the one for Anschrift2.
    f.sql += QStringLiteral(" AND \"Name\" IS NOT ?");
    f.params << QVariant(QString::fromUtf8(schema::PlaceholderName));
    return f;
}

SqlFilter SupplierSelection::einzelauswahl(ActiveFilter filter) {
    return {QStringLiteral("\"Status\" = 1 AND ") + activeCondition(filter), {}};
}

// Both updates are committed together, so the cleared state is not left behind on its own. The
// condition is evaluated after the reset, so a condition that tests Status would see only zeros.
void SupplierSelection::uebernehmen(const SqlFilter& condition) {
    Transaction t(m_db);
    m_db.exec(QStringLiteral("UPDATE \"Adressen\" SET \"Status\" = 0"));
    Statement st =
        m_db.prepare(QStringLiteral("UPDATE \"Adressen\" SET \"Status\" = 1 WHERE ") + condition.sql);
    bindAll(st, condition.params);
    st.exec();
    t.commit();
}

void SupplierSelection::setShownStatus(ActiveFilter filter, bool restricted, int from, int to) {
    const QString where = gridCondition(filter, restricted);
    // An unrestricted grid has no condition, so the Status test opens the WHERE clause itself;
    // otherwise it is joined with AND. IFNULL lets `from` 0 also reach rows without a Status,
    // which the grid shows as 0.
    Statement st =
        m_db.prepare(QStringLiteral("UPDATE \"Adressen\" SET \"Status\" = ?") +
                     (where.isEmpty() ? QStringLiteral(" WHERE ") : where + QStringLiteral(" AND ")) +
                     QStringLiteral("IFNULL(\"Status\", 0) = ?"));
    st.bind(1, to).bind(2, from);
    st.exec();
}

// The old value is part of the WHERE clause, so a row whose Status has changed since it was read
// is left alone and the result is false. changes() must be read directly after exec, before
// another statement alters the count.
bool SupplierSelection::setStatus(qint64 lnummer, int from, int to) {
    Statement st = m_db.prepare(QStringLiteral(
        "UPDATE \"Adressen\" SET \"Status\" = ? WHERE \"LNummer\" = ? AND IFNULL(\"Status\", 0) = ?"));
    st.bind(1, to).bind(2, lnummer).bind(3, from);
    st.exec();
    return m_db.changes() > 0;
}

// The order text holds no question marks, so the condition's parameters carry over unchanged.
SqlFilter printFilter(const SqlFilter& condition, int sortIndex) {
    return {QStringLiteral(" WHERE ") + condition.sql + printOrder(sortIndex), condition.params};
}

} // namespace kvt::reports
