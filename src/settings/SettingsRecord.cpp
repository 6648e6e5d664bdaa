/*
 * Carries the station's settings between one row of the Einstellungen table and a SettingsRow, and
 * holds the conversions and checks for typed input. Loading returns a database error as a value,
 * while saving throws and puts settings and changed passwords into one transaction. A typed number
 * needs both parseNumber and withinLimits, as the first knows nothing of the limits. restartNeeded
 * compares against the row as loaded, so that row must stay unmodified until after the save.
 */
#include "settings/SettingsRecord.h"

#include "database/Database.h"
#include "texts/Catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <cmath>
#include <sqlcipher/sqlite3.h>

namespace kvt::settings {

QString text(const QString& form, const QString& control, const QString& property, const QString& german) {
    return catalogueText(form, control, property, german);
}

QLocale stationLocale(int language) {
    return languageLocale(language);
}

namespace {

// Bounds are inclusive and in whole units: txtkalibrierfaktor accepts 80 to 120, and its final 2
// is the number of decimals. Names must match the control names exactly, umlauts included, or
// fieldLimit returns nullptr. The count 11 has to grow with each new entry.
constexpr std::array<FieldLimit, 11> Limits{{
    {"txtgrundtakt", 1, 1, 999999, 0},
    {"txtwartezeit", 1, 1, 999999, 0},
    {"txtkalibrierfaktor", 1, 80, 120, 2},
    {"txtmaxlieferung", 1, 10, 9999, 0},
    {"txtlaufzeitpumpe", 3, 1, 999999, 0},
    {"txtwartezeitrührwerk", 3, 1, 999999, 0},
    {"txtprobenummerlänge", 4, 0, 64, 0},
    {"txtprobewartezeit", 4, 0, 999999, 0},
    {"txtdurchschnittswerte", 5, 1, 999, 0},
    {"txtwaschvorgang", 5, 0, 9999, 0},
    {"txtgesamtkalibrierfaktor", 5, 50, 150, 2},
}};

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

const FieldLimit* fieldLimit(const QString& control) {
    for (const FieldLimit& l : Limits)
        if (control == QString::fromUtf8(l.control))
            return &l;
    return nullptr;
}

// Gives no value for empty or unreadable text, for infinities and NaN, and beyond 1e12 in either
// direction. Otherwise rounds to the wanted decimals: with 2 decimals, 98.456 is scaled to 9845.6,
// rounded to 9846 and returned as 98.46.
std::optional<Currency> parseNumber(const QString& text, const QLocale& locale, int decimals) {
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e12)
        return std::nullopt;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // A whole-number field refuses a fraction instead of rounding it, so 12.5 is rejected while
    // 12.0 passes.
    if (decimals == 0 && scaled != std::floor(scaled))
        return std::nullopt;
    return Currency::fromDouble(std::round(scaled) / scale);
}

bool withinLimits(const FieldLimit& limit, Currency value) {
    return value >= Currency::fromWhole(limit.min) && value <= Currency::fromWhole(limit.max);
}

QString formatNumber(Currency value, const QLocale& locale, int decimals) {
    return value.toString(locale, decimals);
}

// Pads on the left because the leading zero may be missing: 93000 becomes 093000 and reads as
// 09:30:00. Empty text pads to midnight, and an impossible time such as 250000 falls back to
// midnight too.
QTime backupTime(const QString& stored) {
    const QTime t =
        QTime::fromString(stored.trimmed().rightJustified(6, QLatin1Char('0')), QStringLiteral("HHmmss"));
    return t.isValid() ? t : QTime(0, 0);
}

QString backupTimeText(const QTime& time) {
    return (time.isValid() ? time : QTime(0, 0)).toString(QStringLiteral("HHmmss"));
}

// The caller has to look at the returned error before using row, which may be partly filled after
// a failure. The language comes from the catalogue, not from the table.
std::optional<DbError> ladenEinstellungen(Database& db, SettingsRow& row) {
    if (auto error = einstellungenladen(db, row.config))
        return error;
    row.language = catalogue::language();
    try {
        Statement st = db.prepare(
            QStringLiteral("SELECT \"Programmstatus1\", \"Programmstatus2\" FROM \"Einstellungen\" LIMIT 1"));
        // If the table is empty, both password states keep what the caller's row held.
        if (st.step()) {
            row.password1 = password::state(st.text(0), password::Kind::Manual);
            row.password2 = password::state(st.text(1), password::Kind::Maintenance);
        }
    } catch (const DbError& e) {
        return e;
    }
    return std::nullopt;
}

namespace {

// Pins a statement to a single row, since an UPDATE without a condition would change the whole
// table. With an empty table the subquery yields NULL and nothing matches, which the saving
// functions detect and throw on.
constexpr const char* FirstRow = "rowid = (SELECT rowid FROM \"Einstellungen\" LIMIT 1)";

// The fields the window writes, in the order of the bound values below.
constexpr std::array<const char*, 27> SavedFields{"Name",
                                                  "Anschrift1",
                                                  "Anschrift2",
                                                  "Zusatz1",
                                                  "Zusatz2",
                                                  "Zusatz3",
                                                  "Waage",
                                                  "schloss",
                                                  "relais",
                                                  "scanner",
                                                  "Dosierpumpe",
                                                  "COMPortwaage",
                                                  "COMPortschloss",
                                                  "COMPortrelais",
                                                  "COMPortscanner",
                                                  "ComPortDosierpumpe",
                                                  "Wartezeitgrundtakt",
                                                  "Wartezeitstabil",
                                                  "Kalibrierfaktor",
                                                  "Maxlieferung",
                                                  "Laufzeitpumpe",
                                                  "Wartezeitrührwerk",
                                                  "Probenummerlänge",
                                                  "Probewartezeit",
                                                  "Durchschnittswerte",
                                                  "Kalibrierfaktorabschnitt55",
                                                  "Gesamtkalibrierfaktor"};

// Each new field text is built from the stored one, so both are read first, and a field without a
// change is written back as read. Runs inside the caller's transaction; an exception here also
// keeps the other settings from being committed.
void writePasswords(Database& db, const PasswordChange& password1, const PasswordChange& password2) {
    if (!password1 && !password2)
        return;
    Statement st = db.prepare(
        QStringLiteral("SELECT \"Programmstatus1\", \"Programmstatus2\" FROM \"Einstellungen\" WHERE ") +
        QString::fromUtf8(FirstRow));
    if (!st.step())
        throw DbError(SQLITE_NOTFOUND,
                      QStringLiteral("Kein aktueller Datensatz in der Tabelle Einstellungen"));
    QString field1 = st.text(0), field2 = st.text(1);
    if (password1)
        field1 = password::write(field1, password::Kind::Manual, *password1);
    if (password2)
        field2 = password::write(field2, password::Kind::Maintenance, *password2);
    Statement up = db.prepare(
        QStringLiteral(
            "UPDATE \"Einstellungen\" SET \"Programmstatus1\" = ?, \"Programmstatus2\" = ? WHERE ") +
        QString::fromUtf8(FirstRow));
    up.bind(1, field1).bind(2, field2);
    up.exec();
}

} // namespace

// Binds by position: SavedFields takes 1 to 27, Stabilsignal and Beginnmonat 28 and 29, and the
// five backup slots three each, 30 to 44. A new field needs its bind at the matching position, or
// the values after it land in the wrong columns. Column names count from 1 and the arrays from 0,
// so AS1 comes from k.AS[0].
void speichernEinstellungen(Database& db, const Konfiguration& k, const PasswordChange& password1,
                            const PasswordChange& password2) {
    QStringList sets;
    for (const char* f : SavedFields)
        sets << quoted(QString::fromUtf8(f)) + QStringLiteral(" = ?");
    sets << QStringLiteral("\"Stabilsignal\" = ?") << QStringLiteral("\"Beginnmonat\" = ?");
    for (int n = 1; n <= 5; ++n)
        sets << QStringLiteral("\"AS%1\" = ?, \"ASZeit%1\" = ?, \"ASPfad%1\" = ?").arg(n);

    // The commit at the end is reached only after both the settings and the password update went
    // through.
    Transaction tx(db);
    Statement st =
        db.prepare(QStringLiteral("UPDATE \"Einstellungen\" SET ") + sets.join(QStringLiteral(", ")) +
                   QStringLiteral(" WHERE ") + QString::fromUtf8(FirstRow));
    int i = 1;
    for (const QString* t : {&k.Name, &k.Anschrift1, &k.Anschrift2, &k.Zusatz1, &k.Zusatz2, &k.Zusatz3})
        st.bind(i++, t->trimmed());
    for (qint16 v : {k.Waage, k.schloss, k.relais, k.scanner, k.Dosierpumpe, k.COMPortwaage, k.COMPortschloss,
                     k.COMPortrelais, k.COMPortscanner, k.ComPortDosierpumpe})
        st.bind(i++, qint64(v));
    st.bind(i++, qint64(k.Wartezeitgrundtakt));
    st.bind(i++, qint64(k.Wartezeitstabil));
    st.bind(i++, k.Kalibrierfaktor);
    st.bind(i++, k.Maxlieferung);
    st.bind(i++, qint64(k.Laufzeitpumpe));
    st.bind(i++, qint64(k.Wartezeitrührwerk));
    st.bind(i++, qint64(k.Probenummerlänge));
    // Stored as currency since the field was added; the station counts whole seconds.
    st.bind(i++, Currency::fromWhole(k.Probewartezeit));
    st.bind(i++, qint64(k.Durchschnittswerte));
    st.bind(i++, k.Kalibrierfaktorabschnitt55);
    st.bind(i++, k.Gesamtkalibrierfaktor);
    st.bind(i++, qint64(k.Stabilsignal));
    st.bind(i++, qint64(k.Beginnmonat));
    for (size_t n = 0; n < 5; ++n) {
        st.bind(i++, qint64(k.AS[n]));
        // Parsing and formatting again normalises the text: 93000 is stored as 093000, an
        // unreadable time as 000000.
        st.bind(i++, backupTimeText(backupTime(k.ASZeit[n])));
        st.bind(i++, k.ASPfad[n].trimmed());
    }
    st.exec();
    // SQLite counts a matched row even if its values stay the same, so 0 means there was no row.
    // This has to come before the passwords, whose own UPDATE would replace the count.
    if (db.changes() != 1)
        throw DbError(SQLITE_NOTFOUND,
                      QStringLiteral("Kein aktueller Datensatz in der Tabelle Einstellungen"));
    writePasswords(db, password1, password2);
    tx.commit();
}

// Compares devices, ports, two calibration factors and the language; a change to Maxlieferung or
// Wartezeitstabil alone gives false.
bool restartNeeded(const SettingsRow& loaded, const Konfiguration& saved, int savedLanguage) {
    const Konfiguration& a = loaded.config;
    const Konfiguration& b = saved;
    return a.Waage != b.Waage || a.schloss != b.schloss || a.relais != b.relais || a.scanner != b.scanner ||
           a.Dosierpumpe != b.Dosierpumpe || a.COMPortwaage != b.COMPortwaage ||
           a.COMPortschloss != b.COMPortschloss || a.COMPortrelais != b.COMPortrelais ||
           a.COMPortscanner != b.COMPortscanner || a.ComPortDosierpumpe != b.ComPortDosierpumpe ||
           a.Kalibrierfaktor != b.Kalibrierfaktor || a.Gesamtkalibrierfaktor != b.Gesamtkalibrierfaktor ||
           loaded.language != savedLanguage;
}

// Returns either the accepted folder with native separators or a notice, never both. The current
// folder only serves the message for an empty choice.
FolderChoice checkBackupFolder(const QString& chosen, const QString& current, const QString& programFolder) {
    const QString trimmed = chosen.trimmed();
    if (trimmed.isEmpty()) {
        const QString msg = text(QStringLiteral("sichern"), QStringLiteral("pfad"), QStringLiteral("11"),
                                 QStringLiteral("Es wurde kein Ordner ausgewählt.")) +
                            QStringLiteral("\n\n") +
                            text(QStringLiteral("sichern"), QStringLiteral("pfad"), QStringLiteral("12"),
                                 QStringLiteral("Die Sicherung bleibt beim bisherigen Ordner: ")) +
                            current +
                            text(QStringLiteral("sichern"), QStringLiteral("pfad"), QStringLiteral("13"),
                                 QStringLiteral("."));
        return {std::nullopt, Notice{MessageIcon::Error, Title::Bedienungsfehler, msg}};
    }
    // cleanPath drops a final separator, as the field never shows one.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
    // Canonical paths resolve links, so the program folder is recognised under another spelling as
    // well. The result is empty for a folder that does not exist; then the cleaned texts are
    // compared instead.
    const QString a = QFileInfo(folder).canonicalFilePath();
    const QString b = QFileInfo(programFolder).canonicalFilePath();
    const bool same = !a.isEmpty() ? a == b : folder == QDir::cleanPath(programFolder);
    if (same)
        return {std::nullopt,
                Notice{MessageIcon::Error, Title::Eingabefehler,
                       text(QStringLiteral("sichern"), QStringLiteral("pfad"), QStringLiteral("9"),
                            QStringLiteral(
                                "Der Programmordner kann nicht als Sicherungsordner verwendet werden."))}};
    return {native(folder), std::nullopt};
}

} // namespace kvt::settings
