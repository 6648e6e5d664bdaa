#pragma once

#include "reports/ReportBinding.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

namespace kvt {
class Database;
}

namespace kvt::reports {

// The journal's period: a delivery belongs to it when its begin date and time, as the fourteen digits
// yyyymmddhhmmss, lie between the two keys, both ends included.
struct JournalPeriod {
    QDate fromDate, toDate;
    QTime fromTime{0, 0, 0}, toTime{23, 59, 59};

    QString fromKey() const;
    QString toKey() const;
    // False when the period ends before it begins (no delivery can lie in it) or a date is invalid.
    bool isValid() const;
};

// yyyymmdd followed by hhmmss (five past eight gives 080500).
QString periodKey(const QDate& date, const QTime& time);

enum class Preset { Heute, Monat, Jahr, Alle };
// From and to date of a preset; `firstDelivery` is the begin date of the station's first delivery
// (only "Alle" asks for it; today when there is none).
std::pair<QDate, QDate> presetRange(Preset preset, const QDate& today,
                                    const std::optional<QDate>& firstDelivery);
// The begin date of the first delivery in order of DatumBeginn; nullopt for none. Throws DbError.
std::optional<QDate> firstDeliveryDate(Database& db);

struct JournalSupplier {
    QString name; // trimmed
    qint64 lnummer = 0;
};
// Active suppliers (by name) with at least one delivery begun between the two dates (times play no
// part here); the placeholder supplier is never listed. Throws DbError.
QList<JournalSupplier> suppliersWithDeliveries(Database& db, const QDate& from, const QDate& to);

// The suppliers chosen in the list: all of them, or the numbers of the selected entries.
struct SupplierChoice {
    bool all = true;
    QList<qint64> numbers;
};

// Period and supplier condition on the deliveries' columns, qualified with the table when asked
// (summary queries join the suppliers). Every value is a bound parameter. nullopt when no supplier
// is chosen: a condition that selects nothing cannot be meant.
std::optional<SqlFilter> journalCondition(const JournalPeriod& period, const SupplierChoice& choice,
                                          bool qualified);

// What a journal project prints, told by its name.
// Flagged: the deliveries whose weight trace has findings ("Auffällig" in the name).
enum class JournalKind { Details, PerSupplier, PerDay, Flagged, Unknown };
JournalKind journalKind(const QString& projectName);

// The columns a project's sort expression may name, per kind.
QStringList sortableColumns(JournalKind kind);

// GlobalerFilter: " WHERE " + the condition + the project's checked ORDER BY clause, appended to the
// query of the root table Übernahmen. nullopt when no supplier is chosen.
std::optional<SqlFilter> globalerFilter(const JournalPeriod& period, const SupplierChoice& choice,
                                        const QString& orderBy);

// journalabfrage: the summary query of a per-supplier or per-day project, or the flagged deliveries
// (which join the weight traces: run it on the working connection, where their file is attached);
// nullopt for another kind or when no supplier is chosen.
std::optional<SqlFilter> journalabfrage(JournalKind kind, const JournalPeriod& period,
                                        const SupplierChoice& choice, const QString& orderBy);

} // namespace kvt::reports
