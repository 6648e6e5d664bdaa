/*
 * Wraps SQLite in owning objects: a Database holds the connection, a Statement one prepared query
 * on it, a Transaction one BEGIN that ends in COMMIT or ROLLBACK. A query goes from prepare()
 * through the bind calls to step(), and the column readers apply to the row that step() last
 * reached. Failing result codes become DbError, whose text is taken from the connection. Opening
 * also sets the lock wait and journal rules, so that callers start with a checked connection.
 */
#include "database/Database.h"

#include "database/NameOrder.h"

#include <QStringList>
#include <cmath>
#include <sqlcipher/sqlite3.h>

namespace kvt {

DbError::DbError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(message) {}

// The connection keeps only the error of its latest call, so this must run before anything else is
// called on it. Without a connection, the general text for the code serves instead.
static DbError errorOf(sqlite3* db, int rc) {
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return DbError(db ? sqlite3_extended_errcode(db) : rc, QString::fromUtf8(msg ? msg : "unknown error"));
}

// --- Statement ---

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db) {
    if (!db)
        throw DbError(SQLITE_MISUSE, QStringLiteral("database not open"));
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    // A throw from the constructor skips the destructor; nothing leaks, because SQLite leaves the
    // statement pointer null when preparing fails.
    if (rc != SQLITE_OK)
        throw errorOf(db, rc);
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    // Finalizing a null statement does nothing, so the emptied object can be destroyed without
    // touching the query that moved.
    other.m_stmt = nullptr;
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK)
        throw errorOf(m_db, rc);
}

Statement& Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local buffer is gone when this
    // method returns, long before the statement runs.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, Currency value) {
    // Whole kilograms stay exact integers; fractions go in as reals and are rounded on reading.
    if (value.isWhole())
        return bind(index, qint64(value.whole()));
    // Raw 125000 is 12.5 and goes in here as a real; raw 120000 has already left above as the
    // integer 12.
    return bind(index, value.toDouble());
}

Statement& Statement::bindBlob(int index, const QByteArray& value) {
    check(sqlite3_bind_blob(m_stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw errorOf(m_db, rc);
}

void Statement::exec() {
    // Rows that the statement yields are passed over; running to the end matters because SQLite
    // does the work during the steps.
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    // A reset alone keeps the old bindings. Once cleared, a parameter that is not bound again
    // counts as null.
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int col) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, col));
}

int Statement::columnIndex(const QString& name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Statement::isNull(int col) const {
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

QString Statement::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    // The length must be asked for after the text, since fetching the text may convert the value
    // and change its byte count. A null column gives a null string.
    const int n = sqlite3_column_bytes(m_stmt, col);
    return p ? QString::fromUtf8(p, n) : QString();
}

qint64 Statement::int64(int col) const {
    // SQLite would cut the fraction off a real, so it is rounded here, halves away from zero: 2.7
    // gives 3, not 2.
    if (sqlite3_column_type(m_stmt, col) == SQLITE_FLOAT)
        return qint64(std::llround(sqlite3_column_double(m_stmt, col)));
    return sqlite3_column_int64(m_stmt, col);
}

qint32 Statement::int32(int col) const {
    return static_cast<qint32>(int64(col));
}

qint16 Statement::int16(int col) const {
    return static_cast<qint16>(int64(col));
}

double Statement::real(int col) const {
    return sqlite3_column_double(m_stmt, col);
}

Currency Statement::currency(int col) const {
    // An integer column counts whole units and is scaled without passing through a double: 12
    // becomes raw 120000. Other types are read as double, so 12.5 becomes raw 125000 and null
    // becomes zero.
    if (sqlite3_column_type(m_stmt, col) == SQLITE_INTEGER)
        return Currency::fromWhole(sqlite3_column_int64(m_stmt, col));
    return Currency::fromDouble(sqlite3_column_double(m_stmt, col));
}

// --- Database ---

Database::~Database() {
    close();
}

Database::Database(Database&& other) noexcept : m_db(other.m_db), m_path(other.m_path) {
    other.m_db = nullptr;
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        // The connection held so far is closed first, otherwise its handle would be lost when the
        // pointer is overwritten.
        close();
        m_db = other.m_db;
        m_path = other.m_path;
        other.m_db = nullptr;
    }
    return *this;
}

Database Database::open(const QString& path, Mode mode, const std::optional<QByteArray>& key) {
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    Database db;
    db.m_path = path;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db.m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message lives in it, so
        // the error is built before the handle is closed.
        DbError err = errorOf(db.m_db, rc);
        db.close();
        throw err;
    }
    sqlite3_extended_result_codes(db.m_db, 1);
    // A lock held by another connection is waited for up to two seconds before SQLITE_BUSY is
    // reported.
    sqlite3_busy_timeout(db.m_db, 2000);
    nameorder::registerOn(db.m_db);
    // The key has to be set before the first access to the file. Setting it does not test it; a
    // wrong one shows only in the read below.
    if (key) {
        const int krc = sqlite3_key(db.m_db, key->constData(), int(key->size()));
        if (krc != SQLITE_OK)
            throw errorOf(db.m_db, krc);
    }
    // Touch the file now so that a damaged file or a wrong key fails at opening.
    db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master")).step();
    if (mode != Mode::ReadOnly) {
        // With a rollback journal that is deleted at commit, committed data is in the database
        // file itself and not in a separate log. FULL syncs it to the disk at the critical
        // moments.
        db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    return db;
}

void Database::close() {
    if (m_db) {
        // If a Statement is still alive, SQLite puts off the real closing until that statement is
        // finalized, so the file stays open that long.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Statement Database::prepare(const QString& sql) {
    return Statement(m_db, sql);
}

void Database::exec(const QString& sql) {
    if (!m_db)
        throw DbError(SQLITE_MISUSE, QStringLiteral("database not open"));
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message belongs to SQLite and must be freed, so it is copied first.
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DbError(sqlite3_extended_errcode(m_db), msg);
    }
}

qint64 Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

bool Database::tableExists(const QString& table) {
    Statement st = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    st.bind(1, table);
    return st.step();
}

QStringList Database::columns(const QString& table) {
    QStringList result;
    Statement st = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (st.step())
        result << st.text(1);
    return result;
}

// --- Transaction ---

Transaction::Transaction(Database& db) : m_db(db) {
    // IMMEDIATE takes the write lock now, so a competing writer is met here and not halfway
    // through the changes. Transactions cannot be nested: a second BEGIN on the same connection
    // fails.
    m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
    if (!m_done) {
        // SQLite may already have rolled back by itself after a severe error, and then ROLLBACK
        // fails. A destructor must not throw, so that error ends here.
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
        }
    }
}

void Transaction::commit() {
    m_db.exec(QStringLiteral("COMMIT"));
    // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
    m_done = true;
}

QString quoted(const QString& identifier) {
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace kvt
