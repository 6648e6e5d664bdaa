/*
 * Appends lines to the encrypted event log and derives the key that opens it. A call to logLine or
 * protokollieren ends in append, which opens the file with a raw key, inserts the texts in one
 * transaction and gives up the connection on return. The key depends on the salt in the file's
 * first bytes, so create must have made the file before a line can be added. The key cache and the
 * authorisation flags are statics that live as long as the process.
 */
#include "log/EventLog.h"

#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Database.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

namespace kvt {

// The higher right is tested first, so it names the user when both flags are set.
QString Authorisation::logUser() const {
    if (systemUser)
        return QStringLiteral("Systembenutzer");
    if (standardUser)
        return QStringLiteral("Standardbenutzer");
    return QStringLiteral("nicht registriert");
}

Authorisation& authorisation() {
    static Authorisation a;
    return a;
}

// An empty entry counts as absent. The ini is consulted on each call, not remembered here.
QString logPassword(const QString& folder) {
    const QString ini = QDir(folder).filePath(QStringLiteral("kvt420.ini"));
    if (QFile::exists(ini)) {
        QSettings s(ini, QSettings::IniFormat);
        const QVariant v = s.value(QStringLiteral("Log/Password"));
        if (v.isValid() && !v.toString().isEmpty())
            return v.toString();
    }
    return QStringLiteral("5841Tomex3302894Lqp");
}

namespace {

// SQLCipher 3 defaults: PBKDF2-HMAC-SHA1, 64 000 iterations, 32-byte key, 16-byte salt at file start.
constexpr int KdfIterations = 64000;
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;

QHash<QByteArray, QByteArray>& keyCache() {
    static QHash<QByteArray, QByteArray> cache;
    return cache;
}

} // namespace

QByteArray EventLog::rawKey(const QString& path, const QString& password) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Die Datei '%1' kann nicht geöffnet werden: %2")
                                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray salt = file.read(SaltBytes);
    // A file shorter than 16 bytes, such as an empty one, has no full salt to derive from.
    if (salt.size() != SaltBytes)
        throw DbError(SQLITE_NOTADB, QStringLiteral("Die Datei '%1' ist keine Protokolldatenbank")
                                         .arg(QDir::toNativeSeparators(path)));
    const QByteArray pw = password.toUtf8();
    // Keyed by salt rather than path: a file replaced under the same name brings another salt and
    // so misses the old entry.
    const QByteArray cacheKey = salt + '\0' + pw;
    auto it = keyCache().constFind(cacheKey);
    if (it != keyCache().cend())
        return it.value();
    QByteArray key(KeyBytes, '\0');
    PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), SaltBytes, KdfIterations,
                      EVP_sha1(), KeyBytes, reinterpret_cast<unsigned char*>(key.data()));
    // 64 hex digits of key and 32 of salt, 99 characters with the x and quotes. SQLCipher takes
    // this form as the key itself and skips the slow derivation.
    const QByteArray raw = "x'" + key.toHex() + salt.toHex() + "'";
    keyCache().insert(cacheKey, raw);
    return raw;
}

void EventLog::create(const QString& path, const QString& password) {
    // Takes the password itself, because a file yet to be made has no salt for rawKey to read.
    Database db = Database::open(path, Database::Mode::Create, password.toUtf8());
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"Protokoll\" (\"Status\" SMALLINT, \"Benutzer\" VARCHAR(40), "
        "\"Datum\" VARCHAR(8), \"Zeit\" VARCHAR(6), \"Text\" VARCHAR(255))"));
    db.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS \"Protokoll_Datum_Zeit\" ON \"Protokoll\"(\"Datum\", \"Zeit\")"));
}

void EventLog::append(const QString& path, const QString& password, const QString& user,
                      const QString& text) {
    append(path, password, user, QStringList{text});
}

void EventLog::append(const QString& path, const QString& password, const QString& user,
                      const QStringList& texts) {
    Database db = Database::open(path, Database::Mode::ReadWrite, rawKey(path, password));
    // Exclusive for the length of these lines, like the station's log always was.
    db.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    // Read once, so the lines of one call share date and time and only their rowid keeps their
    // order.
    const QDateTime now = Clock::instance().now();
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral("INSERT INTO \"Protokoll\" (\"Status\", \"Benutzer\", "
                                             "\"Datum\", \"Zeit\", \"Text\") VALUES (0, ?, ?, ?, ?)"));
    for (const QString& text : texts) {
        st.bind(1, user)
            .bind(2, now.date().toString(QStringLiteral("yyyyMMdd")))
            .bind(3, now.time().toString(QStringLiteral("HHmmss")))
            .bind(4, text);
        st.exec();
        // SQLite accepts new bindings only after the executed statement is reset.
        st.reset();
    }
    tx.commit();
}

void EventLog::protokollieren(const QString& text) {
    protokollieren(QStringList{text});
}

void EventLog::protokollieren(const QStringList& texts) {
    const QString folder = programFolder();
    append(stationFile(folder, fileName()), logPassword(folder), authorisation().logUser(), texts);
}

bool logLine(const QString& text) noexcept {
    return logLines(QStringList{text});
}

bool logLines(const QStringList& texts) noexcept {
    // Everything is caught, since an exception leaving a noexcept function would end the program.
    try {
        EventLog::protokollieren(texts);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace kvt
