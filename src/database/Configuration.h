#pragma once

#include "database/Currency.h"

#include <QString>
#include <array>
#include <optional>

namespace kvt {

class Database;
class DbError;

// The settings row as the running station reads it; one member per field, named like the field.
struct Konfiguration {
    QString Name, Anschrift1, Anschrift2, Zusatz1, Zusatz2, Zusatz3;
    qint16 Waage = 0, schloss = 0, relais = 0, scanner = 0, Dosierpumpe = 0;
    qint16 COMPortwaage = 0, COMPortschloss = 0, COMPortrelais = 0, COMPortscanner = 0,
           ComPortDosierpumpe = 0;
    qint32 Wartezeitgrundtakt = 0, Wartezeitstabil = 0;
    qint16 Stabilsignal = 0;
    Currency Kalibrierfaktor, Maxlieferung;
    qint32 Laufzeitpumpe = 0, Wartezeitrührwerk = 0;
    qint16 Probenummerlänge = 0;
    qint32 Probewartezeit = 0;
    qint16 Durchschnittswerte = 0;
    Currency Kalibrierfaktorabschnitt55, Gesamtkalibrierfaktor;
    qint16 Beginnmonat = 0;
    std::array<qint16, 5> AS{};
    std::array<QString, 5> ASZeit; // always exactly 6 characters once loaded
    std::array<QString, 5> ASPfad;
    qint16 Probenahmeaktiv = 0;
};

// The main window's caption: program version and the fixed release date.
QString programCaption();

// Loads the first Einstellungen row into `config`. Null fields are skipped and keep their value;
// any other error stops loading at that field and is returned (fields read so far keep their values).
std::optional<DbError> einstellungenladen(Database& db, Konfiguration& config);

// Stores Probenahmeaktiv at once, as the sample-taking options do.
void storeProbenahmeaktiv(Database& db, qint16 value);
// Stores a port found by the port search (COMPortrelais, COMPortwaage, ...). Throws DbError.
void storePort(Database& db, const QString& field, int port);

} // namespace kvt
