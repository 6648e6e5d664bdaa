#pragma once

#include "database/Currency.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kvt {

class Database;
class SerialChannel;

// The supplier logged on with a key, and the quota situation shown for it.
struct LoggedOnSupplier {
    QString code;       // the 16-character key code as read
    bool found = false; // an active supplier carries this code
    qint32 lnummer = 0; // Adressen.LNummer
    qint32 nummer = 0;  // Adressen.Nummer
    QString name, anschrift1, anschrift2;
    bool monthlyQuota = false;
    Currency quota;     // runden(Kontingent)
    Currency delivered; // in the quota period, before the running delivery
    Currency startQuantity;
    Currency expected; // expected quantity for the dosing pump (0 when not computed)
    Currency remaining() const { return quota - delivered; }
};

// Quota arithmetic of the logon, on the working database.
namespace quota {
// First day of the quota period as yyyymmdd: the month's first day for a monthly quota, else the
// first day of month beginnmonat + 1 of this or (before that month) the previous year.
QString periodStart(const QDate& today, bool monthly, int beginnmonat);
// Sum of Gewicht of the supplier's deliveries beginning at or after the period start. Throws DbError.
Currency delivered(Database& db, qint32 supplier, const QString& periodStart);
// The first active supplier with this key code by Nummer, with its quota figures. Throws DbError.
std::optional<LoggedOnSupplier> findSupplier(Database& db, const QString& code, const QDate& today,
                                             int beginnmonat);
} // namespace quota

// The key reader "HZL610" (type 1, answers a set-up check) or "HZL611" (type 2): reports a key
// inserted as "CODE" + 16 characters + 2 and its removal as "REMOVED" + 2.
class KeyReader : public QObject {
    Q_OBJECT
public:
    enum class Message { None, KeyInserted, KeyRemoved };

    explicit KeyReader(SerialChannel& channel, QObject* parent = nullptr);
    SerialChannel& channel() { return m_channel; }
    void setType(int type) { m_type = type; }
    int type() const { return m_type; }

    // Start check of a type-1 reader: "SETUP" and "E" answered.
    QString kontrolleSchloss();
    // One tick of the key-reader timer: reads the reader and logs the supplier on or off.
    void abfrageSchloss();

    // Appends the waiting characters to the key buffer and recognises a message; the buffer keeps
    // partial messages and is discarded when it holds "Setup" or more than 22 characters.
    // The key code of a recognised insertion is in lastCode(). For windows that read keys themselves.
    Message readMessage();
    QString lastCode() const { return m_lastCode; }
    QByteArray buffer() const { return m_buffer; }
    void clearBuffer() { m_buffer.clear(); }

    // Logs the supplier with this code on: log line, supplier and quota, status 10 when found.
    void anmelden(const QString& code);
    // Logs the supplier off: log line, status 30 during pumping (24, 25), else 42.
    void abmelden();

    bool isLoggedOn() const { return m_loggedOn; }
    // The supplier of the last logon (code kept also when no supplier was found).
    const LoggedOnSupplier& supplier() const { return m_supplier; }

    // How the status is changed (the process logs it); by default station().status is set.
    void setStatusChanger(std::function<void(int)> changer) { m_setStatus = std::move(changer); }

signals:
    // A key was read: the code is shown whether or not a supplier was found.
    void keyRead(const QString& code);
    // An active supplier was found and logged on.
    void loggedOn();
    void loggedOff();

private:
    void changeStatus(int status);
    SerialChannel& m_channel;
    int m_type = 0;
    QByteArray m_buffer;
    QString m_lastCode;
    bool m_loggedOn = false;
    LoggedOnSupplier m_supplier;
    std::function<void(int)> m_setStatus;
};

} // namespace kvt
