#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kvt {

class Database;

// A supplier as the delivery editor offers it.
struct Supplier {
    qint64 lnummer = 0;
    qint64 nummer = 0;
    QString name;
    QString code;
    int aktiv = 0;
};

namespace suppliers {

// Active suppliers (Aktiv > 0) ordered by Nummer, without the placeholder "nicht zugeordnet"
// (Nummer 0); the supplier `keep` (a delivery's own, even inactive or the placeholder) is listed
// too. Throws DbError.
QList<Supplier> offered(Database& db, std::optional<qint64> keep = std::nullopt);
// Active suppliers whose Name begins with `prefix`, taken literally (no wildcards; ASCII letters
// match in either case), ordered by Nummer. Throws DbError.
QList<Supplier> byNamePrefix(Database& db, const QString& prefix);

// The text the supplier list shows: the number right-aligned in three characters, a blank and the
// trimmed name (" 5 Hof Berger").
QString shownText(const Supplier& supplier);

// The number a typed text begins with (leading blanks skipped, then the digits); nullopt when it
// begins with no digit.
std::optional<qint64> leadingNumber(const QString& text);

// Where typing a number positions the supplier list: the supplier with exactly that number, else
// the first (in list order) whose number begins with the typed digits; nullopt when the text begins
// with no digit or no supplier fits.
std::optional<qsizetype> positionByNumber(const QList<Supplier>& list, const QString& typed);

// The supplier a typed text names: first one whose trimmed name equals the trimmed text, else the
// one whose Nummer the text begins with; nullopt when neither is in `list`.
std::optional<Supplier> find(const QList<Supplier>& list, const QString& typed);

} // namespace suppliers
} // namespace kvt
