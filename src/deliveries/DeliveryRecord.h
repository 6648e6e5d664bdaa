#pragma once

#include "database/Currency.h"
#include "reception/EditMode.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvt {

class Database;

// One row of Übernahmen as the delivery editor reads and writes it. Null columns read as empty
// texts and zeros.
struct DeliveryRecord {
    qint64 lnummer = 0; // 0 while the delivery is not stored
    qint64 nummer = 0;
    int status = 0;
    int aktiv = 1;
    QString datumBeginn, zeitBeginn, datumEnde, zeitEnde; // yyyymmdd, hhmmss
    Currency gewichtBeginn, gewichtEnde, gewicht;
    QString code;
    qint64 adresse = 0; // LNummer of the supplier
    qint64 adresseNummer = 0;
    QString bezeichnung;
    QString probeNummer;
};

namespace delivery {

// Length of AdresseBezeichnung as the editor stores it: the name padded with blanks or cut.
inline constexpr int NameWidth = 30;

// The delivery with that LNummer; nullopt when it no longer exists. Throws DbError.
std::optional<DeliveryRecord> read(Database& db, qint64 lnummer);

// Highest Nummer of all deliveries (whatever their Aktiv) plus 1; 1 when there are none. Throws DbError.
qint64 nextNumber(Database& db);

enum class SaveResult { Saved, NumberExists };

struct SaveOutcome {
    SaveResult result = SaveResult::Saved;
    qint64 lnummer = 0;                   // the row written
    std::optional<DeliveryRecord> before; // change mode: the row as it was
};

// Writes the editor's delivery in one transaction. New and copy: refused with NumberExists when a
// delivery with that Nummer exists, else a new row. Change: the row `values.lnummer`, any number.
// Status 0, Aktiv 1, GewichtBeginn and GewichtEnde 0 and the name padded to NameWidth are written
// with it; IDWaage and other columns are left alone. Throws DbError (SQLITE_NOTFOUND when the row
// to change is gone); nothing is written then.
SaveOutcome save(Database& db, EditMode mode, const DeliveryRecord& values);

// The row as save() writes it from the editor's values.
DeliveryRecord asWritten(const DeliveryRecord& values);

// One log line per field whose value differs, "            Gewicht: 1.000 kg → 1.200 kg", in the
// order of the editor's fields; numbers shown in `locale` like the other log lines.
QStringList correctionTrail(const DeliveryRecord& before, const DeliveryRecord& after, const QLocale& locale);
// The lines that record a deleted delivery: number, supplier, weight, begin, end, sample number.
QStringList deletionTrail(const DeliveryRecord& deleted, const QLocale& locale);

// For the main list's delete: reads the row before it is deleted, then after the deletion's own
// log line writes its trail. Usage: auto row = delivery::read(db, key); ...delete, log...;
// if (row) delivery::logTrail(delivery::deletionTrail(*row, catalogue::locale()));
// The lines go into the event log in one write, in their order; a log that cannot be written does
// not stop the caller.
void logTrail(const QStringList& lines);

} // namespace delivery
} // namespace kvt
