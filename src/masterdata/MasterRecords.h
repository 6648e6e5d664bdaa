#pragma once

#include "masterdata/MasterTables.h"

#include <QLocale>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace kvt {
class Database;
}

namespace kvt::masterdata {

// A record's fields by column: whole numbers and check boxes as qint64, decimals as double, texts as
// QString; an invalid QVariant for a missing value.
using Values = QVariantMap;

// The list's filter: the two filter cells as typed, the filter list entry and the order column.
struct ListFilter {
    QString number;
    QString name;
    int active = 0; // 0 active only, 1 inactive only, 2 all that are not hidden
    QString order = QStringLiteral("Nummer");
    bool cellsIgnored = false; // after a filter error: only the not-hidden condition
};

struct ListRow {
    qint64 lnummer = 0;
    QVariantList cells; // one per list column
};

// False when the number cell cannot be compared with the column (letters in the vehicles' number
// cell, which compares for equality).
bool filterFits(const TableSpec& table, const ListFilter& filter);
// The records of the list. Filter cells are bound as parameters and matched literally. Throws DbError.
QList<ListRow> listRecords(Database& db, const TableSpec& table, const ListFilter& filter);
// One list row for a record, whatever the filter; nullopt when it is gone. Throws DbError.
std::optional<ListRow> listRow(Database& db, const TableSpec& table, qint64 lnummer);

// The record's fields; nullopt when the record is gone. Throws DbError.
std::optional<Values> loadRecord(Database& db, const TableSpec& table, qint64 lnummer);

// The number for a new record: highest + 1, 1 in an empty table, 0 once 999 is taken. Throws DbError.
int proposeNumber(Database& db, const TableSpec& table);

enum class SaveOutcome { Saved, Duplicate, Failed };
struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Saved;
    qint64 lnummer = 0; // the record written
    int code = 0;       // engine error of a failed save
    QString description;
};
// Writes Status 0 and the fields into the record `existing`, or a new record when nullopt. One
// statement: either the whole record is written or nothing.
SaveResult saveRecord(Database& db, const TableSpec& table, const Values& values,
                      std::optional<qint64> existing);

// Whether other data refer to the record (deliveries or weighings). Throws DbError, also when the
// referring table does not exist.
bool isReferenced(Database& db, const TableSpec& table, qint64 lnummer);
// Throws DbError.
void deleteRecord(Database& db, const TableSpec& table, qint64 lnummer);

// The first active supplier (by number) that carries this key code. Throws DbError.
struct SupplierRef {
    qint64 nummer = 0;
    QString name;
};
std::optional<SupplierRef> activeSupplierWithCode(Database& db, const QString& code);

// The name rule: a name may not begin with a number. The first three characters of the trimmed name,
// padded with blanks, are read as a leading number (blanks skipped, sign, digits, decimal point, &H
// and &O numbers); anything but 0 means the name begins with a number.
bool beginsWithNumber(const QString& name);

// A number as typed in the language's locale (group separators allowed); a blank field is 0.
std::optional<double> parseNumber(const QString& text, const QLocale& locale);
// The numeric value of a field's text: as parseNumber, else its leading number (0 for a text that
// begins with none), as the delete rule reads the number field.
double numericValue(const QString& text, const QLocale& locale);
QString formatNumber(double value, int decimals, const QLocale& locale);

// The result of a field check: the message to show when it failed.
struct CheckResult {
    bool ok = true;
    QString message;
    bool resetToZero = false; // the number of a record with number 0 is set back to 0
};
// The check of one field with its input as typed. `keptZero`: the record had number 0 in browse state.
CheckResult checkField(const TableSpec& table, const FieldSpec& field, const QString& input,
                       const QLocale& locale, bool keptZero);

// A catalogue text of the window; empty when the catalogue cannot be read.
QString windowText(const TextKey& key);
// The two texts of an input error joined by two line feeds.
QString inputError(const QString& control);

} // namespace kvt::masterdata
