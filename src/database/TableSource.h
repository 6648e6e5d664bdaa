#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace kvt {

// The column types of an installed station's Jet files, as far as the conversion keeps them apart.
enum class SourceType {
    Bool,
    Byte,
    Integer,
    Long,
    Currency,
    Single,
    Double,
    DateTime,
    Text,
    Memo,
    Binary,
    Guid,
    Numeric
};

struct SourceColumn {
    QString name;
    SourceType type = SourceType::Text;
    int size = 0;         // characters of a text column; 0 otherwise
    bool counter = false; // an automatic key whose values are kept
};

// Values of one row, one per column: a null QVariant for NULL; qint64 for Bool (1/0), Byte,
// Integer, Long and for Currency (the raw count of 1/10 000); double for Single and Double;
// QDateTime for DateTime; QString for Text, Memo, Guid and Numeric; QByteArray for Binary.
using SourceRow = QVariantList;

// Tables and rows to be written into a station database; libmdb in the program, lists in tests.
class TableSource {
public:
    virtual ~TableSource() = default;
    virtual QStringList tableNames() = 0;
    virtual QList<SourceColumn> columns(const QString& table) = 0;
    // Calls `row` for every row in stored order. Throws std::runtime_error when a row cannot be read.
    virtual void readRows(const QString& table, const std::function<void(const SourceRow&)>& row) = 0;
};

} // namespace kvt
