#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace kvt {

class Database;

enum class FieldType { Integer, Long, Currency, Text, Memo, Counter };

struct FieldDef {
    QString name;
    FieldType type;
    int size = 0;          // text length; 0 for other types
    int step = 0;          // upgrade step that adds the field; 0 = part of the oldest layout
    QVariant upgradeValue; // value the upgrade gives existing rows; invalid when none
};

struct TableDef {
    QString name;
    QList<FieldDef> fields;
    bool hasField(const QString& field) const;
};

// The one description of the station database's tables. Everything else takes table and field
// names from here or writes them as the same literals in its queries.
namespace schema {

inline constexpr int CurrentVersion = 18;
inline constexpr int SectionCount = 55;
inline constexpr const char* PlaceholderName = "nicht zugeordnet";

const QList<TableDef>& tables();
const TableDef& table(const QString& name);

// Dosing correction of section n (1..55) written by the upgrade, percent.
int sectionCurve(int section);

// The declared references between tables (child column -> parent key), for the report binding.
struct ForeignKey {
    QString childTable, childColumn, parentTable, parentColumn;
};
const QList<ForeignKey>& foreignKeys();

QString columnSql(const FieldDef& field);
// CREATE TABLE with the fields a database of version mark `version` has (fields of steps < version).
QString createTableSql(const TableDef& table, int version = CurrentVersion);
QStringList indexSql();

void createTables(Database& db, int version = CurrentVersion);
void ensureIndexes(Database& db);

} // namespace schema
} // namespace kvt
