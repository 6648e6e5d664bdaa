/*
 * Turns a period and a supplier choice into SQL text and matching parameters for the journal.
 * journalCondition writes the shared condition; globalerFilter makes it a WHERE clause for the
 * root table, and journalabfrage builds it into a complete summary query. The values in params
 * stand in the order of the question marks in the text, so a mark added before or after the
 * condition needs its value in the same place. A choice without suppliers passes through both as
 * nullopt. The other functions supply what the selection needs: preset dates, suppliers to offer,
 * the kind of a project and the columns it may be sorted by.
 */
#include "reports/JournalQuery.h"

#include "database/Database.h"
#include "database/Schema.h"
#include "traces/TraceStore.h"

namespace kvt::reports {

namespace {

// SQLite takes at most 999 parameters a statement; a longer supplier list goes in as one text that
// the query splits itself.
constexpr int MaxListedNumbers = 500;

// With qualified set, DatumBeginn comes out with the table Übernahmen in front, which keeps it
// unambiguous in a query that joins another table.
QString column(const char* name, bool qualified) {
    const QString c = quoted(QString::fromUtf8(name));
    return qualified ? quoted(QStringLiteral("Übernahmen")) + u'.' + c : c;
}

// "Adresse" IN (...) for the chosen numbers.
void appendSupplierNumbers(SqlFilter& f, const QString& adresse, const QList<qint64>& numbers) {
    // Three numbers give IN (?,?,?) with three parameters. The limit of 500 leaves room for the
    // four parameters of the period in the same statement.
    if (numbers.size() <= MaxListedNumbers) {
        QStringList marks;
        for (qint64 n : numbers) {
            marks << QStringLiteral("?");
            f.params << QVariant(n);
        }
        f.sql += adresse + QStringLiteral(" IN (") + marks.join(u',') + u')';
        return;
    }
    // The long form binds a single text, so the number of parameters no longer grows with the
    // list.
    QStringList texts;
    for (qint64 n : numbers)
        texts << QString::number(n);
    // For 7,12 the first row holds the text 7,12, and a NULL number. The next step cuts off 7 and
    // leaves 12, with its comma; the one after cuts off 12 and leaves an empty rest, which ends
    // the recursion. The added comma closes the last number, and the NULL of the first row is
    // filtered out at the end.
    f.sql +=
        adresse + QStringLiteral(" IN (WITH RECURSIVE liste(rest, nr) AS (SELECT ? || ',', NULL UNION ALL "
                                 "SELECT substr(rest, instr(rest, ',') + 1), "
                                 "CAST(substr(rest, 1, instr(rest, ',') - 1) AS INTEGER) "
                                 "FROM liste WHERE rest <> '') SELECT nr FROM liste WHERE nr IS NOT NULL)");
    f.params << QVariant(texts.join(u','));
}

} // namespace

// An invalid date or time formats as an empty text and would shorten the key, so keys are worth
// comparing only when both parts are valid.
QString periodKey(const QDate& date, const QTime& time) {
    return date.toString(QStringLiteral("yyyyMMdd")) + time.toString(QStringLiteral("HHmmss"));
}

QString JournalPeriod::fromKey() const {
    return periodKey(fromDate, fromTime);
}

QString JournalPeriod::toKey() const {
    return periodKey(toDate, toTime);
}

bool JournalPeriod::isValid() const {
    // The parts are checked before the keys are compared. Since both keys then have the same
    // width, comparing them as texts is comparing them in time: 20240305080500 lies before
    // 20240305235959. Equal keys are a valid period of one second.
    return fromDate.isValid() && toDate.isValid() && fromTime.isValid() && toTime.isValid() &&
           fromKey() <= toKey();
}

std::pair<QDate, QDate> presetRange(Preset preset, const QDate& today,
                                    const std::optional<QDate>& firstDelivery) {
    switch (preset) {
    // Today needs no range of its own: it leaves the switch and takes the return below it, which
    // starts and ends on the same day.
    case Preset::Heute:
        break;
    case Preset::Monat:
        // The last day follows from the month itself, so any day in February 2024 gives 1 to 29
        // February.
        return {QDate(today.year(), today.month(), 1),
                QDate(today.year(), today.month(), today.daysInMonth())};
    case Preset::Jahr:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case Preset::Alle:
        // A missing or invalid first delivery shrinks the range to today, so the caller gets two
        // valid dates as long as today is one.
        return {firstDelivery && firstDelivery->isValid() ? *firstDelivery : today, today};
    }
    return {today, today};
}

// The dates are stored as yyyymmdd texts, whose text order is the calendar order. The comparison
// with an empty text also drops NULL, because NULL > '' is not true in SQL.
std::optional<QDate> firstDeliveryDate(Database& db) {
    // An empty or damaged date in front (a hand-made row) is passed over: the first real date counts.
    Statement st =
        db.prepare(QStringLiteral("SELECT \"DatumBeginn\" FROM \"Übernahmen\" WHERE \"DatumBeginn\" > '' "
                                  "ORDER BY \"DatumBeginn\""));
    while (st.step()) {
        const QDate d = QDate::fromString(st.text(0).trimmed(), QStringLiteral("yyyyMMdd"));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

// EXISTS yields a supplier once, however many deliveries it has in the range. NAMES is not one of
// SQLite's built-in collations, so the connection passed in must have it registered or the
// statement cannot be prepared.
QList<JournalSupplier> suppliersWithDeliveries(Database& db, const QDate& from, const QDate& to) {
    Statement st = db.prepare(QStringLiteral(
        "SELECT a.\"Name\", a.\"LNummer\" FROM \"Adressen\" a WHERE a.\"Aktiv\" = 1 AND EXISTS "
        "(SELECT 1 FROM \"Übernahmen\" u WHERE u.\"Adresse\" = a.\"LNummer\" "
        "AND u.\"DatumBeginn\" >= ? AND u.\"DatumBeginn\" <= ?) ORDER BY a.\"Name\" COLLATE NAMES"));
    st.bind(1, from.toString(QStringLiteral("yyyyMMdd"))).bind(2, to.toString(QStringLiteral("yyyyMMdd")));
    QList<JournalSupplier> out;
    while (st.step()) {
        const QString name = st.text(0).trimmed();
        // The comparison uses the trimmed name, so a placeholder stored with blanks around it is
        // passed over as well.
        if (name == QLatin1String(schema::PlaceholderName))
            continue;
        out.append({name, st.int64(1)});
    }
    return out;
}

std::optional<SqlFilter> journalCondition(const JournalPeriod& period, const SupplierChoice& choice,
                                          bool qualified) {
    // With all set, the numbers play no part, even when the list is filled.
    if (!choice.all && choice.numbers.isEmpty())
        return std::nullopt;
    const QString datum = column("DatumBeginn", qualified);
    // A missing time joins as an empty text, as the station's old database did.
    const QString key =
        datum + QStringLiteral(" || IFNULL(") + column("ZeitBeginn", qualified) + QStringLiteral(", '')");
    SqlFilter f;
    // The date range alone lets the index on DatumBeginn do the work; the key decides.
    f.sql = datum + QStringLiteral(" >= ? AND ") + datum + QStringLiteral(" <= ? AND ? <= ") + key +
            QStringLiteral(" AND ") + key + QStringLiteral(" <= ? AND ");
    // The values follow the marks: first day, last day, first key, last key. The left eight digits
    // of a key are its day, so 20240305080500 gives 20240305. A delivery at 07:59:59 on that day
    // passes the date range, but its key 20240305075959 lies below the first key and it is left
    // out.
    f.params << period.fromKey().left(8) << period.toKey().left(8) << period.fromKey() << period.toKey();
    if (choice.all) {
        // IS NOT keeps deliveries whose supplier name is NULL; with <> the comparison would itself
        // be NULL and drop them.
        f.sql += column("AdresseBezeichnung", qualified) + QStringLiteral(" IS NOT ?");
        f.params << QString::fromUtf8(schema::PlaceholderName);
    } else {
        // The supplier condition is the last part of the text, so its values are appended after
        // those of the period.
        appendSupplierNumbers(f, column("Adresse", qualified), choice.numbers);
    }
    return f;
}

// The first word found decides, so a name with both Details and Datum counts as Details. Upper and
// lower case matter: "details" is not recognised.
JournalKind journalKind(const QString& projectName) {
    if (projectName.contains(QStringLiteral("Auffällig")))
        return JournalKind::Flagged;
    if (projectName.contains(QLatin1String("Details")))
        return JournalKind::Details;
    if (projectName.contains(QLatin1String("Datum")))
        return JournalKind::PerDay;
    if (projectName.contains(QLatin1String("Lieferanten")))
        return JournalKind::PerSupplier;
    return JournalKind::Unknown;
}

// For the three summary kinds these are the column aliases that journalabfrage selects. An alias
// added or renamed there has to follow here, or a sort by it will not match the query.
QStringList sortableColumns(JournalKind kind) {
    switch (kind) {
    case JournalKind::Details: {
        QStringList columns;
        for (const FieldDef& f : schema::table(QStringLiteral("Übernahmen")).fields)
            columns << f.name;
        return columns;
    }
    case JournalKind::PerSupplier:
        return {QStringLiteral("GENNummer"),
                QStringLiteral("EVSNummer"),
                QStringLiteral("Adresse"),
                QStringLiteral("AdresseNummer"),
                QStringLiteral("AdresseBezeichnung"),
                QStringLiteral("SummeGewicht"),
                QStringLiteral("AnzahlLieferungen")};
    case JournalKind::PerDay:
        return {QStringLiteral("DatumBeginn"), QStringLiteral("SummeGewicht"),
                QStringLiteral("AnzahlLieferungen")};
    case JournalKind::Flagged:
        return {QStringLiteral("Nummer"),
                QStringLiteral("DatumBeginn"),
                QStringLiteral("ZeitBeginn"),
                QStringLiteral("AdresseNummer"),
                QStringLiteral("AdresseBezeichnung"),
                QStringLiteral("Gewicht"),
                QStringLiteral("Befunde"),
                QStringLiteral("Befundtext")};
    case JournalKind::Unknown:
        break;
    }
    return {};
}

std::optional<SqlFilter> globalerFilter(const JournalPeriod& period, const SupplierChoice& choice,
                                        const QString& orderBy) {
    std::optional<SqlFilter> f = journalCondition(period, choice, false);
    // orderBy is joined in as text and not bound, so it must have been checked before it gets
    // here. It carries no parameters, which leaves the order of params intact.
    if (f)
        f->sql = QStringLiteral(" WHERE ") + f->sql + orderBy;
    return f;
}

std::optional<SqlFilter> journalabfrage(JournalKind kind, const JournalPeriod& period,
                                        const SupplierChoice& choice, const QString& orderBy) {
    // Details and Unknown have no summary query; a Details project prints the rows of the root
    // table through globalerFilter.
    if (kind != JournalKind::PerSupplier && kind != JournalKind::PerDay && kind != JournalKind::Flagged)
        return std::nullopt;
    // The qualified names suit all three queries, because each puts the condition where the real
    // table Übernahmen is being read, the per-supplier one inside its subquery.
    std::optional<SqlFilter> f = journalCondition(period, choice, true);
    if (!f)
        return std::nullopt;
    if (kind == JournalKind::Flagged) {
        const QString traces = traces::alias() + QStringLiteral(".\"Traces\"");
        // The inner join drops deliveries without a trace row, and the test on Findings drops
        // those without a finding. arg fills in the fixed text before the condition is added, so
        // it never touches the condition.
        f->sql = QStringLiteral(
                     "SELECT \"Übernahmen\".\"Nummer\" AS \"Nummer\", \"Übernahmen\".\"DatumBeginn\" AS "
                     "\"DatumBeginn\", IFNULL(\"Übernahmen\".\"ZeitBeginn\", '') AS \"ZeitBeginn\", "
                     "IFNULL(\"Übernahmen\".\"AdresseNummer\", '') AS \"AdresseNummer\", "
                     "IFNULL(\"Übernahmen\".\"AdresseBezeichnung\", '') AS \"AdresseBezeichnung\", "
                     "IFNULL(\"Übernahmen\".\"Gewicht\", 0) AS \"Gewicht\", %1.\"Findings\" AS "
                     "\"Befunde\", IFNULL(%1.\"FindingText\", '') AS \"Befundtext\" FROM \"Übernahmen\" "
                     "INNER JOIN %1 ON %1.\"LNummer\" = \"Übernahmen\".\"LNummer\" WHERE %1.\"Findings\" "
                     "<> 0 AND ")
                     .arg(traces) +
                 f->sql + orderBy;
        return f;
    }
    // A missing value comes out as an empty text or 0: the classic list leaves a null column
    // undefined, and the row would print the previous row's value there.
    if (kind == JournalKind::PerDay) {
        // One row per begin date. Deliveries of 100, 250 and a missing weight give a sum of 350
        // and a count of 3, because SUM passes over NULL while COUNT(*) counts the row.
        f->sql = QStringLiteral("SELECT \"Übernahmen\".\"DatumBeginn\" AS \"DatumBeginn\", "
                                "IFNULL(SUM(\"Übernahmen\".\"Gewicht\"), 0) AS \"SummeGewicht\", "
                                "COUNT(*) AS \"AnzahlLieferungen\" FROM \"Übernahmen\" WHERE ") +
                 f->sql + QStringLiteral(" GROUP BY \"Übernahmen\".\"DatumBeginn\"") + orderBy;
        return f;
    }
    // The deliveries are summed first and joined to their suppliers afterwards: a supplier's GEN and
    // EVS numbers follow from its key, and a year of deliveries is sorted once, not joined row by row.
    f->sql =
        QStringLiteral(
            "SELECT IFNULL(\"Adressen\".\"GENNummer\", '') AS \"GENNummer\", "
            "IFNULL(\"Adressen\".\"EVSNummer\", '') AS \"EVSNummer\", \"Übernahmen\".\"Adresse\" "
            "AS \"Adresse\", "
            "IFNULL(\"Übernahmen\".\"AdresseNummer\", '') AS \"AdresseNummer\", "
            "IFNULL(\"Übernahmen\".\"AdresseBezeichnung\", '') AS \"AdresseBezeichnung\", "
            "\"Übernahmen\".\"SummeGewicht\" AS \"SummeGewicht\", "
            "\"Übernahmen\".\"AnzahlLieferungen\" AS \"AnzahlLieferungen\" FROM \"Adressen\" INNER JOIN "
            "(SELECT \"Adresse\", \"AdresseNummer\", \"AdresseBezeichnung\", "
            "IFNULL(SUM(\"Gewicht\"), 0) AS \"SummeGewicht\", COUNT(*) AS \"AnzahlLieferungen\" "
            "FROM \"Übernahmen\" WHERE ") +
        f->sql +
        QStringLiteral(" GROUP BY \"Adresse\", \"AdresseNummer\", \"AdresseBezeichnung\") AS \"Übernahmen\" "
                       "ON \"Adressen\".\"LNummer\" = \"Übernahmen\".\"Adresse\"") +
        orderBy;
    // The subquery takes the alias Übernahmen, so outside it, and in orderBy, that name means the
    // summed rows. Grouping by number and name together gives a supplier whose name changed within
    // the period one row per name. Deliveries whose Adresse matches no supplier are dropped by the
    // join.
    return f;
}

} // namespace kvt::reports
