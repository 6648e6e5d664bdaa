#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kvt {

// Who is authorised; decides the user written into each log line. Rises, never falls, in a run.
struct Authorisation {
    bool standardUser = false;
    bool systemUser = false;
    QString logUser() const;
};
Authorisation& authorisation();

// The log password: kvt420.ini [Log] Password= in the program folder, default when absent.
QString logPassword(const QString& programFolder);

// The encrypted event log kvt420.dat. Each line opens the file exclusively, appends one row of
// Protokoll and closes it again; the key is derived once per file salt and then used raw.
class EventLog {
public:
    static QString fileName() { return QStringLiteral("kvt420.dat"); }

    // The SQLCipher raw key text ("x'<key><salt>'") for a file, derived once and remembered. Throws DbError.
    static QByteArray rawKey(const QString& path, const QString& password);
    // Creates a new, empty log file with table Protokoll. Throws DbError.
    static void create(const QString& path, const QString& password);

    // Appends one line for the current user at the process clock's date and time. Throws DbError.
    static void protokollieren(const QString& text);
    // Several lines in their order in one write of the file (a save and the values it changed).
    static void protokollieren(const QStringList& texts);
    // The same into a given file and password.
    static void append(const QString& path, const QString& password, const QString& user,
                       const QString& text);
    static void append(const QString& path, const QString& password, const QString& user,
                       const QStringList& texts);
};

// Writes one log line into the program folder's log; errors reach the caller (DbError).
// Writes one event-log line; a log that cannot be written never stops the station. Returns false then.
bool logLine(const QString& text) noexcept;
// Several lines in one write, in order; the same rule.
bool logLines(const QStringList& texts) noexcept;

inline void protokollieren(const QString& text) {
    EventLog::protokollieren(text);
}

} // namespace kvt
