#pragma once

#include "database/Currency.h"

#include <QDate>
#include <QString>
#include <optional>

namespace kvt {

class Database;
struct Konfiguration;

// The supplier logged on with a key, and the quota situation shown for it.
struct LoggedOnSupplier {
    QString code;       // the 16-character key code as read
    bool found = false; // an active supplier carries this code
    qint32 lnummer = 0; // Adressen.LNummer
    qint32 nummer = 0;  // Adressen.Nummer
    QString name, anschrift1, anschrift2;
    bool monthlyQuota = false;
    Currency quota;     // runden(Kontingent)
    Currency delivered; // in the quota period, before the running delivery
    Currency startQuantity;
    Currency expected; // expected quantity for the dosing pump (0 when not computed)
    Currency remaining() const { return quota - delivered; }
};

// Supplier look-up and quota arithmetic of a key logon, on the working database.
namespace quota {
// First day of the quota period as yyyymmdd: the month's first day for a monthly quota, else the
// first day of month beginnmonat + 1 of this or (before that month) the previous year.
QString periodStart(const QDate& today, bool monthly, int beginnmonat);
// Sum of Gewicht of the supplier's deliveries beginning at or after the period start. Throws DbError.
Currency delivered(Database& db, qint32 supplier, const QString& periodStart);
// The first active supplier with this key code by Nummer, with its quota figures. Throws DbError.
std::optional<LoggedOnSupplier> findSupplier(Database& db, const QString& code, const QDate& today,
                                             int beginnmonat);
// The supplier's expected quantity: the average of the latest `count` deliveries, each missing
// one counted as `startQuantity`; rounded half away from zero. Throws DbError.
Currency expectedQuantity(Database& db, qint32 supplier, Currency startQuantity, int count);
// The whole logon look-up: the supplier with quota figures and, when the dosing pump doses for the
// sample, the expected quantity. nullopt when no active supplier has the code. Throws DbError.
std::optional<LoggedOnSupplier> logonSupplier(Database& db, const QString& code, const QDate& today,
                                              const Konfiguration& config);
} // namespace quota

} // namespace kvt
