#pragma once

#include "database/Currency.h"

#include <QString>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace kvt {

// An engine error: the SQLite result code and its message.
class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& message);
    int code() const { return m_code; }
    QString message() const { return m_message; }
    // The primary result code (SQLITE_FULL, SQLITE_BUSY, ...).
    int primaryCode() const { return m_code & 0xff; }

private:
    int m_code;
    QString m_message;
};

class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    // Parameters are numbered from 1.
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const char* value) { return bind(index, QString::fromUtf8(value)); }
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, qint64(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, Currency value);
    Statement& bindBlob(int index, const QByteArray& value);
    Statement& bindNull(int index);

    // Advances to the next row; false when done.
    bool step();
    // Runs to completion.
    void exec();
    void reset();

    int columnCount() const;
    QString columnName(int col) const;
    // Column by name without regard to ASCII case; -1 when absent.
    int columnIndex(const QString& name) const;

    bool isNull(int col) const;
    QString text(int col) const;
    qint64 int64(int col) const;
    qint32 int32(int col) const;
    qint16 int16(int col) const;
    double real(int col) const;
    Currency currency(int col) const;

private:
    void check(int rc) const;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class Database {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;

    // Opens a file; with a key, as an encrypted database. Throws DbError; a file that is not a
    // database (or has the wrong key) is detected here, not at the first query.
    static Database open(const QString& path, Mode mode, const std::optional<QByteArray>& key = {});

    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    void close();

    Statement prepare(const QString& sql);
    void exec(const QString& sql);
    qint64 lastInsertId() const;
    int changes() const;
    bool tableExists(const QString& table);
    QStringList columns(const QString& table);
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

// BEGIN IMMEDIATE on construction; rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

// Quotes an identifier from the schema for SQL ("Übernahmen" -> "\"Übernahmen\"").
QString quoted(const QString& identifier);

} // namespace kvt
