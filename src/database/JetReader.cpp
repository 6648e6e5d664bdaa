/*
 * Reads a Jet file through libmdb and hands it on as plain column lists and rows. The constructor
 * checks the header and the length with ordinary file reads before libmdb sees the file, then
 * loads the catalogue on which the other methods depend. columns and readRows each open the table
 * anew and walk its fields in the same order, so entry i of a row belongs to entry i of the column
 * list. Numbers and dates are decoded from the raw page bytes, while text, memo, GUID and numeric
 * values come from the buffers libmdb fills. All calls share one libmdb handle with its page
 * buffer and bind size.
 */
#include "database/JetReader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <vector>

// libmdb's header is plain C and expects glib's types to be declared first.
#include <glib.h>
#include <mdbtools.h>

namespace kvt {

namespace {

// libmdb 1.0 crashes with bind sizes below its default; memo tables get room for 65 535 characters
// in UTF-8.
constexpr size_t DefaultBindSize = 16384;
// A UTF-16 unit takes at most 3 bytes in UTF-8, so 65 535 of them need up to 196 605 bytes; 262
// 144 leaves room for that.
constexpr size_t MemoBindSize = 256 * 1024;

// OLE fields, short binary fields and types without a case all end as Binary; readRows looks at
// col_type again to tell OLE apart.
SourceType typeOf(int colType) {
    switch (colType) {
    case MDB_BOOL:
        return SourceType::Bool;
    case MDB_BYTE:
        return SourceType::Byte;
    case MDB_INT:
        return SourceType::Integer;
    case MDB_LONGINT:
        return SourceType::Long;
    case MDB_MONEY:
        return SourceType::Currency;
    case MDB_FLOAT:
        return SourceType::Single;
    case MDB_DOUBLE:
        return SourceType::Double;
    case MDB_DATETIME:
        return SourceType::DateTime;
    case MDB_TEXT:
        return SourceType::Text;
    case MDB_MEMO:
        return SourceType::Memo;
    case MDB_REPID:
        return SourceType::Guid;
    case MDB_NUMERIC:
        return SourceType::Numeric;
    default:
        return SourceType::Binary;
    }
}

// Copies the bytes instead of casting the pointer, since a field can begin at any offset in the
// page and need not be aligned for T.
template <typename T> T readLe(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return qFromLittleEndian(v);
}

MdbColumn* columnAt(MdbTableDef* t, unsigned i) {
    return static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
}

// Frees the table definition on every way out of a method, also when the row callback throws.
struct TableGuard {
    MdbTableDef* t;
    ~TableGuard() {
        if (t)
            mdb_free_tabledef(t);
    }
};

} // namespace

// Owns the libmdb handle. It exists before the file is opened, so when the constructor throws
// halfway the destructor still runs and closes only what was opened.
struct JetReader::Handle {
    MdbHandle* mdb = nullptr;
    QString path;
    ~Handle() {
        if (mdb)
            mdb_close(mdb);
    }
    // The caller owns the returned definition and puts it into a TableGuard. When the table is
    // found but its columns cannot be read, no guard holds it yet, so it is freed here before the
    // throw.
    MdbTableDef* open(const QString& table) {
        QByteArray name = table.toUtf8();
        MdbTableDef* t = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
        if (!t || !mdb_read_columns(t)) {
            if (t)
                mdb_free_tabledef(t);
            throw JetError(QStringLiteral("Die Tabelle %1 kann nicht gelesen werden").arg(table));
        }
        return t;
    }
};

JetReader::JetReader(const QString& path) : m_handle(std::make_unique<Handle>()) {
    m_handle->path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw JetError(file.errorString());
    // 21 bytes reach just far enough: 4 bytes of signature, 15 of format name from offset 4, one
    // byte between, and the version at offset 0x14.
    const QByteArray head = file.read(0x15);
    if (head.size() < 0x15 || !head.startsWith(QByteArray("\x00\x01\x00\x00", 4)))
        throw JetError(QStringLiteral("keine Jet-Datenbank"));
    if (head.mid(4, 15) != "Standard Jet DB")
        throw JetError(QStringLiteral("keine Jet-Datenbank im Access-2000-Format (%1)")
                           .arg(QString::fromLatin1(head.mid(4, 15)).trimmed()));
    // Through unsigned char, so that a version byte above 127 does not turn negative in the
    // comparison and the message.
    const int version = static_cast<unsigned char>(head.at(0x14));
    if (version != MDB_VER_JET3 && version != MDB_VER_JET4)
        throw JetError(QStringLiteral("neueres Access-Format (Version %1)").arg(version));
    // A file that is not whole pages was cut short; libmdb would read past its end.
    const qint64 page = version == MDB_VER_JET3 ? 2048 : 4096;
    // With 4096-byte pages a file of 8192 bytes passes, while one of 10 000 leaves a remainder of
    // 1808 and is refused.
    if (file.size() < 2 * page || file.size() % page != 0)
        throw JetError(QStringLiteral("die Datei ist unvollständig (%1 Bytes)").arg(file.size()));
    file.close();

    m_handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!m_handle->mdb)
        throw JetError(QStringLiteral("die Datei kann nicht als Jet-Datenbank geöffnet werden"));
    // tableNames walks this catalogue and libmdb looks tables up by name in it, so it has to be
    // loaded before any other method runs.
    if (!mdb_read_catalog(m_handle->mdb, MDB_TABLE))
        throw JetError(QStringLiteral("das Verzeichnis der Tabellen ist beschädigt"));
}

// Defined here because unique_ptr needs the complete Handle to delete it, and the header only
// declares it.
JetReader::~JetReader() = default;

QStringList JetReader::tableNames() {
    QStringList names;
    MdbHandle* mdb = m_handle->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

QList<SourceColumn> JetReader::columns(const QString& table) {
    TableGuard t{m_handle->open(table)};
    const bool jet3 = m_handle->mdb->f->jet_version == MDB_VER_JET3;
    QList<SourceColumn> cols;
    for (unsigned i = 0; i < t.t->num_cols; ++i) {
        const MdbColumn* c = columnAt(t.t, i);
        SourceColumn sc{QString::fromUtf8(c->name), typeOf(c->col_type), 0, false};
        // Jet 4 gives the size in bytes of two-byte characters, so 100 means 50 characters; Jet 3
        // stores one byte per character and its size is taken as it is.
        if (sc.type == SourceType::Text)
            sc.size = jet3 ? c->col_size : c->col_size / 2;
        sc.counter = sc.type == SourceType::Long && c->is_long_auto;
        cols << sc;
    }
    return cols;
}

// For example 2.5 is 1900-01-01 12:00, and -1.25 is day -1 with a quarter day added: 1899-12-29
// 06:00.
QDateTime JetReader::dateFromJet(double serial) {
    // Before 1899-12-30 the day counts down while the time still counts up from midnight.
    const double days = serial < 0 ? std::ceil(serial) : std::floor(serial);
    // Rounding can give a full 86 400 seconds just before midnight; addSecs then carries into the
    // next day.
    const qint64 seconds = qRound64(std::fabs(serial - days) * 86400.0);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    return QDateTime(date, QTime(0, 0)).addSecs(seconds);
}

// The same SourceRow is refilled for each record, so a callback that wants to keep a row has to
// copy it.
void JetReader::readRows(const QString& table, const std::function<void(const SourceRow&)>& deliver) {
    MdbHandle* mdb = m_handle->mdb;
    TableGuard t{m_handle->open(table)};
    const unsigned n = t.t->num_cols;
    bool hasLong = false;
    for (unsigned i = 0; i < n; ++i)
        hasLong = hasLong || columnAt(t.t, i)->col_type == MDB_MEMO || columnAt(t.t, i)->col_type == MDB_OLE;
    const size_t bindSize = hasLong ? MemoBindSize : DefaultBindSize;
    mdb_set_bind_size(mdb, bindSize);
    // Each column has its own buffer, one byte longer than the size libmdb is told. libmdb keeps
    // the addresses of the buffers and lengths, so neither vector may be resized while rows are
    // fetched.
    std::vector<std::vector<char>> buffers(n, std::vector<char>(bindSize + 1));
    std::vector<int> lengths(n, 0);
    for (unsigned i = 0; i < n; ++i)
        mdb_bind_column(t.t, int(i) + 1, buffers[i].data(), &lengths[i]);
    mdb_rewind_table(t.t);

    // Room for every field a row may carry, deleted columns included.
    std::vector<MdbField> fields(n + MDB_MAX_COLS);
    SourceRow row;
    while (mdb_fetch_row(t.t)) {
        // NULL and a zero-length text both bind as length 0; the row's null mask tells them apart.
        std::vector<bool> isNull(n, false);
        int start = 0;
        size_t length = 0;
        // mdb_fetch_row has already moved cur_row on to the next record, hence the minus one to
        // find the row just read.
        if (mdb_find_row(mdb, int(t.t->cur_row) - 1, &start, &length) == 0) {
            const int cracked = mdb_crack_row(t.t, start, length, fields.data());
            for (int f = 0; f < cracked && f < int(n); ++f)
                if (fields[f].colnum >= 0 && unsigned(fields[f].colnum) < n)
                    isNull[fields[f].colnum] = fields[f].is_null;
        }
        row.clear();
        for (unsigned i = 0; i < n; ++i) {
            MdbColumn* c = columnAt(t.t, i);
            const SourceType type = typeOf(c->col_type);
            // Has to come before the NULL check: for these fields a clear bit means no, not a
            // missing value.
            if (type == SourceType::Bool) {
                // A yes/no field lives in the null mask: bit set is yes.
                row << QVariant(qint64(isNull[i] ? 0 : 1));
                continue;
            }
            if (isNull[i]) {
                row << QVariant();
                continue;
            }
            const unsigned char* raw = mdb->pg_buf + c->cur_value_start;
            const bool fixedValue = c->cur_value_len > 0;
            switch (type) {
            case SourceType::Byte:
                row << (fixedValue ? QVariant(qint64(raw[0])) : QVariant());
                break;
            case SourceType::Integer:
                row << (fixedValue ? QVariant(qint64(readLe<qint16>(raw))) : QVariant());
                break;
            case SourceType::Long:
                row << (fixedValue ? QVariant(qint64(readLe<qint32>(raw))) : QVariant());
                break;
            case SourceType::Currency:
                row << (fixedValue ? QVariant(readLe<qint64>(raw)) : QVariant());
                break;
            case SourceType::Single: {
                // Byte order is corrected on the integer form; only then are the bits taken over
                // as a float. Double and DateTime below do the same with 64 bits.
                quint32 bits = readLe<quint32>(raw);
                float v;
                std::memcpy(&v, &bits, sizeof v);
                row << (fixedValue ? QVariant(double(v)) : QVariant());
                break;
            }
            case SourceType::Double:
            case SourceType::DateTime: {
                quint64 bits = readLe<quint64>(raw);
                double v;
                std::memcpy(&v, &bits, sizeof v);
                if (!fixedValue)
                    row << QVariant();
                else
                    row << (type == SourceType::Double ? QVariant(v) : QVariant(dateFromJet(v)));
                break;
            }
            case SourceType::Text:
            case SourceType::Memo:
            case SourceType::Guid:
            case SourceType::Numeric:
                // The length is passed along, so a zero-length text becomes an empty string and
                // stays distinct from the NULL handled above.
                row << QVariant(QString::fromUtf8(buffers[i].data(), lengths[i]));
                break;
            case SourceType::Binary:
            // Bool is listed only to complete the switch; it was dealt with before.
            case SourceType::Bool:
                // An OLE field holds just a reference in the row, and its content is gathered from
                // other places in the file into a buffer that has to be freed here, after
                // QByteArray has copied it. Other binary values lie in the row itself.
                if (c->col_type == MDB_OLE) {
                    size_t size = 0;
                    void* data = lengths[i] > 0 ? mdb_ole_read_full(mdb, c, &size) : nullptr;
                    row << QVariant(data ? QByteArray(static_cast<const char*>(data), qsizetype(size))
                                         : QByteArray(""));
                    free(data);
                } else {
                    row << QVariant(QByteArray(reinterpret_cast<const char*>(raw), c->cur_value_len));
                }
                break;
            }
        }
        deliver(row);
    }
}

} // namespace kvt
