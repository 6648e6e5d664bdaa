/*
 * Keeps the operator passwords as salted PBKDF2 hashes at fixed places in a long field of random
 * characters. parse is the only reader of a record and serves state and verify; write builds the
 * same layout, so the offsets in both must change together. The functions work on strings and
 * return a new field, which the caller has to store. Each record carries its own iteration count,
 * so a changed default leaves existing passwords usable.
 */
#include "database/PasswordRecord.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace kvt::password {

namespace {

constexpr int FirstCode = 48; // '0'
constexpr int LastCode = 121; // 'y'
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;

// With 105 characters each, the records fill indexes 200 to 304 and 400 to 504 and do not overlap.
int recordStart(Kind kind) {
    return kind == Kind::Manual ? 200 : 400; // zero-based index of positions 201 / 401
}

// Starts as Unreadable, so every early return in parse reports a damaged record.
struct Record {
    State state = State::Unreadable;
    quint32 iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool isLowerHex(const QString& s) {
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// Offsets within the record: marker at 0, iterations 1 to 8, salt 9 to 40, key 41 to 104.
Record parse(const QString& field, Kind kind) {
    Record r;
    const int start = recordStart(kind);
    if (field.size() < start + RecordLength)
        return r;
    const QString rec = field.mid(start, RecordLength);
    // Decided by the marker alone, since random filler follows it that need not be hex.
    if (rec.at(0) == QLatin1Char('0')) {
        r.state = State::NoPassword;
        return r;
    }
    if (rec.at(0) != QLatin1Char('1') || !isLowerHex(rec.mid(1)))
        return r;
    bool ok = false;
    r.iterations = rec.mid(1, 8).toUInt(&ok, 16);
    if (!ok || r.iterations == 0)
        return r;
    r.salt = QByteArray::fromHex(rec.mid(9, 2 * SaltBytes).toLatin1());
    r.key = QByteArray::fromHex(rec.mid(9 + 2 * SaltBytes, 2 * KeyBytes).toLatin1());
    r.state = State::Set;
    return r;
}

// Trimming happens here for both storing and checking, so blanks around a password never matter.
// An OpenSSL failure returns an empty array.
QByteArray derive(const QString& password, const QByteArray& salt, quint32 iterations) {
    const QByteArray pw = password.trimmed().toUtf8();
    QByteArray out(KeyBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     int(salt.size()), int(iterations), EVP_sha256(), KeyBytes,
                                     reinterpret_cast<unsigned char*>(out.data()));
    return ok == 1 ? out : QByteArray();
}

} // namespace

QString makeFiller() {
    QString s(FieldLength, QLatin1Char('0'));
    auto* rng = QRandomGenerator::system();
    // bounded excludes its limit, hence the + 1: 0 to 73 is added to 48, which gives codes 48 to
    // 121.
    for (int i = 0; i < FieldLength; ++i)
        s[i] = QChar(FirstCode + int(rng->bounded(LastCode - FirstCode + 1)));
    return s;
}

// Bare filler may hold any of its characters at a marker position, so both records are written
// explicitly.
QString makeEmptyField() {
    QString field = makeFiller();
    field = write(field, Kind::Manual, QString());
    return write(field, Kind::Maintenance, QString());
}

State state(const QString& field, Kind kind) {
    return parse(field, kind).state;
}

bool verify(const QString& field, Kind kind, const QString& typed) {
    const Record r = parse(field, kind);
    switch (r.state) {
    case State::NoPassword:
        return typed.trimmed().isEmpty();
    case State::Unreadable:
        return false;
    case State::Set:
        break;
    }
    const QByteArray key = derive(typed, r.salt, r.iterations);
    // The size check also rejects the empty key of a failed derivation. CRYPTO_memcmp takes the
    // same time wherever the keys differ.
    return key.size() == r.key.size() &&
           CRYPTO_memcmp(key.constData(), r.key.constData(), size_t(key.size())) == 0;
}

QString write(const QString& field, Kind kind, const QString& password, int iterations) {
    QString result = field;
    // Only the missing tail is added, so existing positions stay put: a field of 1000 characters
    // gets 24 more.
    if (result.size() < FieldLength)
        result += makeFiller().mid(result.size());
    const int start = recordStart(kind);
    const QString trimmed = password.trimmed();
    if (trimmed.isEmpty()) {
        // A removed password leaves no salt or key behind: the record becomes fresh filler.
        result.replace(start, RecordLength, makeFiller().left(RecordLength));
        result[start] = QLatin1Char('0');
        return result;
    }
    QByteArray salt(SaltBytes, '\0');
    // A new salt for each write gives the same password a different record every time.
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = derive(trimmed, salt, quint32(iterations));
    // Padded to eight lowercase digits, as parse expects: 600000 becomes 000927c0.
    const QString rec = QLatin1Char('1') +
                        QStringLiteral("%1").arg(quint32(iterations), 8, 16, QLatin1Char('0')) +
                        QString::fromLatin1(salt.toHex()) + QString::fromLatin1(key.toHex());
    result.replace(start, RecordLength, rec);
    return result;
}

} // namespace kvt::password
