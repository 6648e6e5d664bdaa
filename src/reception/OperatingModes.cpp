/*
 * Decides who may enter manual operation and maintenance, and which devices automatic reception
 * lacks. kennwortkontrolle() reads the stored field and either authorises at once or hands the
 * field on for a password window, whose entries go through PasswordCheck::submit(). Both ways set
 * flags in the shared authorisation(), which gatePassed() reads, so a passed gate stays open for
 * later mode changes.
 */
#include "reception/OperatingModes.h"

#include "database/Database.h"
#include "log/EventLog.h"
#include "reception/StationContext.h"
#include "texts/Catalogue.h"

namespace kvt {

QList<MissingDevice> missingDevices(const StationContext& station) {
    QList<MissingDevice> missing;
    if (!station.scaleConnected)
        missing << MissingDevice{QStringLiteral("waage"),
                                 QStringLiteral("        Keine Verbindung zur Waage")};
    if (!station.keyReaderConnected)
        missing << MissingDevice{QStringLiteral("magnetschloss"),
                                 QStringLiteral("        Keine Verbindung zum Magnetschloss")};
    if (!station.relayConnected)
        missing << MissingDevice{QStringLiteral("relaiskarte"),
                                 QStringLiteral("        Keine Verbindung zur Relaiskarte")};
    return missing;
}

bool gatePassed(password::Kind kind) {
    return kind == password::Kind::Manual ? authorisation().standardUser : authorisation().systemUser;
}

GateOpening kennwortkontrolle(Database& db, password::Kind kind) {
    const bool manual = kind == password::Kind::Manual;
    GateOpening gate;
    try {
        Statement st =
            db.prepare(manual ? QStringLiteral("SELECT \"Programmstatus1\" FROM \"Einstellungen\"")
                              : QStringLiteral("SELECT \"Programmstatus2\" FROM \"Einstellungen\""));
        if (st.step())
            gate.field = st.text(0);
    } catch (const DbError& e) {
        gate.notice = Notice{MessageIcon::Error, Title::Bedienungsfehler,
                             fehlertextlesen(QStringLiteral("haupt"), QStringLiteral("kennwortkontrolle"),
                                             QStringLiteral("fehler"), e.code(), e.message())};
        // The outcome is still Failed, the value it was created with, so the caller shows the
        // notice and opens no window.
        return gate;
    }
    if (password::state(gate.field, kind) == password::State::NoPassword) {
        // An empty maintenance password authorises the system user only.
        (manual ? authorisation().standardUser : authorisation().systemUser) = true;
        gate.field.clear();
        gate.outcome = GateOpening::Outcome::Authorised;
        return gate;
    }
    logLine(manual ? QStringLiteral("    Kennwortabfrage für manuellen Betrieb geöffnet")
                   : QStringLiteral("    Kennwortabfrage für Wartungsmodus geöffnet"));
    gate.outcome = GateOpening::Outcome::AskPassword;
    return gate;
}

PasswordCheck::Result PasswordCheck::submit(const QString& typed) {
    // Counted before the comparison: the third wrong entry finds 3 here and gives
    // LastAttemptInvalid, while a right third entry still gives Valid.
    ++m_attempts;
    if (password::verify(m_field, m_kind, typed.trimmed())) {
        logLine(QStringLiteral("        Kennworteingabe gültig"));
        // The maintenance password opens manual operation too, so a later change to manual asks
        // nothing. The manual password leaves systemUser as it was.
        authorisation().standardUser = true;
        if (m_kind == password::Kind::Maintenance)
            authorisation().systemUser = true;
        logLine(QStringLiteral("    Kennworteingabe geschlossen"));
        return Result::Valid;
    }
    logLine(QStringLiteral("        Kennworteingabe ungültig"));
    // The closing log line is not written here for the last attempt; closeAfterLastAttempt()
    // writes it.
    return m_attempts >= MaxAttempts ? Result::LastAttemptInvalid : Result::Invalid;
}

void PasswordCheck::closeAfterLastAttempt() {
    logLine(QStringLiteral("    Kennworteingabe geschlossen"));
}

} // namespace kvt
