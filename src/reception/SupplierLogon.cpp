/*
 * Turns a key code into a supplier with quota figures by querying the working database.
 * logonSupplier is the full path: findSupplier reads the supplier's row, derives the quota period
 * with periodStart and sums the deliveries in it with delivered; expectedQuantity is added only
 * for a configuration that needs it. No state is kept between calls, and database errors pass
 * through to the caller.
 */
#include "reception/SupplierLogon.h"

#include "database/Configuration.h"
#include "database/Database.h"

namespace kvt {

namespace quota {

// beginnmonat counts from 0 for January. With 9 the period starts in October: a day in March 2024
// gives 20231001, a day in October 2024 gives 20241001.
QString periodStart(const QDate& today, bool monthly, int beginnmonat) {
    if (monthly)
        return today.toString(QStringLiteral("yyyyMM")) + QStringLiteral("01");
    const int month = beginnmonat + 1;
    const int year = today.month() < month ? today.year() - 1 : today.year();
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')) + QStringLiteral("01");
}

// Dates are compared as yyyymmdd text, whose alphabetical order is also the order in time.
Currency delivered(Database& db, qint32 supplier, const QString& periodStart) {
    Statement sum =
        db.prepare(QStringLiteral("SELECT SUM(%1) FROM %2 WHERE %3 = ?1 AND %4 >= ?2")
                       .arg(quoted(QStringLiteral("Gewicht")), quoted(QStringLiteral("Übernahmen")),
                            quoted(QStringLiteral("Adresse")), quoted(QStringLiteral("DatumBeginn"))));
    sum.bind(1, qint64(supplier)).bind(2, periodStart);
    // SUM over no deliveries still returns one row, holding null; it counts as zero.
    if (!sum.step() || sum.isNull(0))
        return Currency();
    return sum.currency(0);
}

std::optional<LoggedOnSupplier> findSupplier(Database& db, const QString& code, const QDate& today,
                                             int beginnmonat) {
    // The first arg call fills %1 to %9, the second the remaining %10 and %11; the order of the
    // columns must match the indexes read below.
    Statement find = db.prepare(
        QStringLiteral(
            "SELECT %1, %2, %3, %4, %5, %6, %7, %8 FROM %9 WHERE %10 = 1 AND %11 = ?1 ORDER BY %2 LIMIT 1")
            .arg(quoted(QStringLiteral("LNummer")), quoted(QStringLiteral("Nummer")),
                 quoted(QStringLiteral("Name")), quoted(QStringLiteral("Anschrift1")),
                 quoted(QStringLiteral("Anschrift2")), quoted(QStringLiteral("Kontingentmonat")),
                 quoted(QStringLiteral("Kontingent")), quoted(QStringLiteral("Startliefermenge")),
                 quoted(QStringLiteral("Adressen")))
            .arg(quoted(QStringLiteral("Aktiv")), quoted(QStringLiteral("Code"))));
    find.bind(1, code);
    if (!find.step())
        return std::nullopt;
    LoggedOnSupplier s;
    s.code = code;
    s.found = true;
    s.lnummer = find.int32(0);
    s.nummer = find.int32(1);
    s.name = find.text(2).trimmed();
    s.anschrift1 = find.text(3).trimmed();
    s.anschrift2 = find.text(4).trimmed();
    s.monthlyQuota = !find.isNull(5) && find.int32(5) == 1;
    // A null quota becomes zero, so remaining() turns negative with the first delivered quantity.
    s.quota = find.isNull(6) ? Currency() : find.currency(6).runden();
    s.startQuantity = find.isNull(7) ? Currency() : find.currency(7);
    s.delivered = delivered(db, s.lnummer, periodStart(today, s.monthlyQuota, beginnmonat));
    return s;
}

Currency expectedQuantity(Database& db, qint32 supplier, Currency startQuantity, int count) {
    // At least 1, because count is the divisor below and SQLite takes a negative LIMIT as no
    // limit.
    count = qMax(1, count);
    Statement latest =
        db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1 ORDER BY %4 DESC, %5 DESC LIMIT ?2")
                       .arg(quoted(QStringLiteral("Gewicht")), quoted(QStringLiteral("Übernahmen")),
                            quoted(QStringLiteral("Adresse")), quoted(QStringLiteral("DatumBeginn")),
                            quoted(QStringLiteral("ZeitBeginn"))));
    latest.bind(1, qint64(supplier)).bind(2, count);
    Currency sum;
    int found = 0;
    while (latest.step()) {
        if (!latest.isNull(0))
            sum += latest.currency(0);
        // A delivery with a null weight still counts as found: it adds nothing to the sum and is
        // not replaced by startQuantity.
        ++found;
    }
    if (found == 0)
        return startQuantity;
    // With count 3, deliveries of 100 and 110 and a startQuantity of 90, the sum is 300 and the
    // result 100.
    for (int i = found; i < count; ++i)
        sum += startQuantity;
    return Currency::fromRaw(sum.raw() / count).runden();
}

std::optional<LoggedOnSupplier> logonSupplier(Database& db, const QString& code, const QDate& today,
                                              const Konfiguration& config) {
    std::optional<LoggedOnSupplier> found = findSupplier(db, code, today, config.Beginnmonat);
    // Without both settings expected keeps its default, and the deliveries are not queried for it.
    if (found && config.Dosierpumpe == 1 && config.Probenahmeaktiv == 1)
        found->expected =
            expectedQuantity(db, found->lnummer, found->startQuantity, config.Durchschnittswerte);
    return found;
}

} // namespace quota

} // namespace kvt
