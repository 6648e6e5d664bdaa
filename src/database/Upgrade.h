#pragma once

#include "core/MessageTitles.h"

#include <QList>
#include <QString>
#include <optional>

namespace kvt {

class Database;
class DbError;
struct FieldDef;

struct UpgradeResult {
    QList<Notice> notices; // messages to show, in order
    bool endProgram = false;
    int fromVersion = 0; // mark found; 0 when none or outside 1..17
    int toVersion = 0;   // mark stored at the end
};

namespace upgrade {

struct Step {
    int number = 0;
    QString table;
    QList<FieldDef> fields; // in table order
};

// Step k (1..17): the fields that step adds, taken from the schema.
Step step(int number);
// The value a step gives every existing row of a field; fresh filler for the password fields.
QVariant valueFor(const FieldDef& field);
// The mark of the first settings row; nullopt when the field or the row is missing or null.
std::optional<int> readVersion(Database& db);

} // namespace upgrade

// Stores the mark in the first settings row. Returns the error instead of throwing.
std::optional<DbError> datenbankversionspeichern(Database& db, int version);

// Brings kvt420.mdb in the program folder to the current version mark, step by step; each step
// (new fields, their values and the new mark) is one transaction.
UpgradeResult versionkontrolle(const QString& programFolder);

} // namespace kvt
