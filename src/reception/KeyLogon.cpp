#include "reception/KeyLogon.h"

#include "core/Clock.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "reception/OperatingModes.h"
#include "reception/SupplierLogon.h"
#include "reception/Vorgang.h"

namespace kvt {

KeyLogon::KeyLogon(Vorgang& process, const Konfiguration& config, QObject* parent)
    : QObject(parent), m_process(process), m_config(config) {}

void KeyLogon::inserted(const QString& code) {
    if (m_confirmUntil >= 0 && m_process.isLoggedOn() && code == m_process.supplier().code) {
        // The reader that came back announces the key still in it: the delivery goes on.
        m_confirmUntil = -1;
        logLine(QStringLiteral("    Schlüssel ") + code.trimmed() + QStringLiteral(" weiterhin gesteckt."));
        return;
    }
    m_confirmUntil = -1;
    if (m_process.isLoggedOn())
        removed();
    else
        logOn(code);
}

void KeyLogon::removed() {
    m_confirmUntil = -1;
    // With nobody logged on (an unknown key taken out) there is nothing to log off.
    if (!m_process.isLoggedOn())
        return;
    logLine(QStringLiteral("    Schlüssel abgemeldet."));
    m_process.logOff();
}

void KeyLogon::readerBack() {
    m_confirmUntil = m_process.isLoggedOn() ? Clock::instance().monotonicSeconds() + KeyConfirmSeconds : -1;
}

void KeyLogon::checkReaderBack() {
    if (m_confirmUntil < 0 || Clock::instance().monotonicSeconds() <= m_confirmUntil)
        return;
    m_confirmUntil = -1;
    if (!m_process.isLoggedOn())
        return;
    logLine(QStringLiteral("    Schlüssel nach Wiederverbindung nicht gemeldet."));
    removed();
}

void KeyLogon::logOn(const QString& code) {
    emit keyRead(code);
    logLine(QStringLiteral("    Schlüssel ") + code.trimmed() + QStringLiteral(" angemeldet."));
    std::optional<LoggedOnSupplier> found;
    try {
        found = quota::logonSupplier(Connections::instance().main(), code, Clock::instance().now().date(),
                                     m_config);
    } catch (const DbError&) {
        // A database that cannot be read leaves the key unknown; no delivery starts.
        return;
    }
    if (found)
        m_process.logOn(*found);
}

} // namespace kvt
