/*
 * Reads suppliers from "Adressen" for the delivery editor and matches what an operator types
 * against a list already read. The two queries share one column list and one reader, so both yield
 * the same kind of record in the same order. The other functions touch no database and work on the
 * list or text passed in, with typed numbers parsed by leadingNumber.
 */
#include "deliveries/SupplierChoice.h"

#include "database/Database.h"

namespace kvt::suppliers {

namespace {

// readAll takes these columns by position, so their order must match the fields of Supplier; each
// query appends its own condition after WHERE.
const QString Select =
    QStringLiteral("SELECT \"LNummer\", \"Nummer\", \"Name\", \"Code\", \"Aktiv\" FROM \"Adressen\" WHERE ");

QList<Supplier> readAll(Statement& st) {
    QList<Supplier> list;
    while (st.step())
        list.append(
            Supplier{st.int64(0), st.int64(1), st.text(2), st.text(3), st.isNull(4) ? 0 : st.int16(4)});
    return list;
}

} // namespace

QList<Supplier> offered(Database& db, std::optional<qint64> keep) {
    Statement st =
        db.prepare(Select + QStringLiteral("(\"Aktiv\" > 0 AND \"Nummer\" > 0) OR \"LNummer\" = ? ORDER BY "
                                           "\"Nummer\", \"LNummer\""));
    // Without a supplier to keep, NULL is bound; "LNummer" = NULL is never true, so only the
    // active suppliers are selected.
    if (keep)
        st.bind(1, *keep);
    else
        st.bindNull(1);
    return readAll(st);
}

QList<Supplier> byNamePrefix(Database& db, const QString& prefix) {
    // The typed text is taken literally ("%" or "_" are no wildcards), without regard to case.
    Statement st = db.prepare(Select + QStringLiteral("\"Aktiv\" > 0 AND \"Nummer\" > 0 AND "
                                                      "NAME_BEGINS(\"Name\", ?1) = 1 "
                                                      "ORDER BY \"Nummer\", \"LNummer\""));
    st.bind(1, prefix);
    return readAll(st);
}

QString shownText(const Supplier& supplier) {
    return QString::number(supplier.nummer).rightJustified(3, QLatin1Char(' ')) + QLatin1Char(' ') +
           supplier.name.trimmed();
}

std::optional<qint64> leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    const qsizetype start = i;
    // At most 18 digits are read, which fits in qint64, so the conversion cannot overflow; "12
    // Hof" gives 12.
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9') &&
           i - start < 18)
        ++i;
    if (i == start)
        return std::nullopt;
    return text.mid(start, i - start).toLongLong();
}

std::optional<qsizetype> positionByNumber(const QList<Supplier>& list, const QString& typed) {
    const QString digits = typed.trimmed();
    if (!leadingNumber(digits))
        return std::nullopt;
    const qint64 number = *leadingNumber(digits);
    // An exact number wins over an earlier prefix match: with 120 listed before 12, typing "12"
    // finds 12.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].nummer == number)
            return i;
    // Built from the parsed number, so leading zeros drop out: "01" looks for numbers that begin
    // with "1".
    const QString prefix = QString::number(number);
    for (qsizetype i = 0; i < list.size(); ++i)
        if (QString::number(list[i].nummer).startsWith(prefix))
            return i;
    return std::nullopt;
}

std::optional<Supplier> find(const QList<Supplier>& list, const QString& typed) {
    const QString text = typed.trimmed();
    // Names are compared first, with regard to case. A text as the list shows it, such as "  5 Hof
    // Berger", normally equals no bare name and is resolved by its number 5 below.
    for (const Supplier& s : list)
        if (s.name.trimmed() == text)
            return s;
    const std::optional<qint64> number = leadingNumber(typed);
    if (!number)
        return std::nullopt;
    for (const Supplier& s : list)
        if (s.nummer == *number)
            return s;
    return std::nullopt;
}

} // namespace kvt::suppliers
