#pragma once

#include "core/MessageTitles.h"
#include "database/PasswordRecord.h"

#include <QList>
#include <QString>
#include <optional>

namespace kvt {

class Database;
struct StationContext;

// A device the automatic reception cannot run without, found unconnected.
struct MissingDevice {
    QString device;  // catalogue control of its "verbindung" message: waage, magnetschloss, relaiskarte
    QString logLine; // "        Keine Verbindung zur Waage" ...
};

// Scale, key reader and relay card, in this order, as far as they are not connected.
QList<MissingDevice> missingDevices(const StationContext& station);

// The password gate of manual operation (Kind::Manual) or maintenance (Kind::Maintenance).
struct GateOpening {
    enum class Outcome { Authorised, AskPassword, Failed } outcome = Outcome::Failed;
    QString field;                // the stored password field, for the password window
    std::optional<Notice> notice; // why the gate could not be read
};

// Whether the gate is passed already (the authorisation lasts for the run).
bool gatePassed(password::Kind kind);
// Reads the password field from the settings row. No password: authorises at once (no window, no
// log line). Otherwise logs that the password query opened and asks for the window. An error
// reading the row gives Failed with the message to show.
GateOpening kennwortkontrolle(Database& db, password::Kind kind);

// One opening of the password window: counts attempts, compares, authorises and logs. Neither the
// typed nor the stored password is ever kept readable or logged.
class PasswordCheck {
public:
    static constexpr int MaxAttempts = 3;
    enum class Result { Valid, Invalid, LastAttemptInvalid };

    PasswordCheck(QString field, password::Kind kind) : m_field(std::move(field)), m_kind(kind) {}

    Result submit(const QString& typed);
    // The closing log line after the last wrong attempt, before the program ends.
    void closeAfterLastAttempt();
    int attempts() const { return m_attempts; }
    password::Kind kind() const { return m_kind; }

private:
    QString m_field;
    password::Kind m_kind;
    int m_attempts = 0;
};

} // namespace kvt
