#pragma once

#include "core/MessageTitles.h"
#include "database/Configuration.h"
#include "database/Currency.h"
#include "database/PasswordRecord.h"

#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>

namespace kvt {

class Database;
class DbError;

namespace settings {

// The catalogue text, or the German text the window holds itself when the catalogue has none
// (or cannot be read).
QString text(const QString& form, const QString& control, const QString& property, const QString& german);

// Numbers are shown and typed in the station's language, never the machine's locale.
QLocale stationLocale(int language);

// A number field with a leave check: its page and its limits (in whole units, inclusive).
struct FieldLimit {
    const char* control;
    int page;
    qint64 min;
    qint64 max;
    int decimals;
};
// nullptr for a field without limits.
const FieldLimit* fieldLimit(const QString& control);

// The typed value of a number field; nullopt when it is not a number of the field's kind
// (a whole-number field takes no fraction; two-decimal fields are rounded to two decimals).
std::optional<Currency> parseNumber(const QString& text, const QLocale& locale, int decimals);
bool withinLimits(const FieldLimit& limit, Currency value);
// "###,##0" or "###,##0.00" in the station's language.
QString formatNumber(Currency value, const QLocale& locale, int decimals);

// ASZeit: six digits hhmmss; an unreadable text reads as midnight.
QTime backupTime(const QString& stored);
QString backupTimeText(const QTime& time);

// What the window edits: the configuration row, the language and whether each password is set.
struct SettingsRow {
    Konfiguration config;
    int language = 1;
    password::State password1 = password::State::NoPassword;
    password::State password2 = password::State::NoPassword;
};

// Reads the first settings row. Null fields keep their value; another error stops reading there.
std::optional<DbError> ladenEinstellungen(Database& db, SettingsRow& row);

// A password choice of the window: nullopt keeps the stored one; an empty text removes it.
using PasswordChange = std::optional<QString>;

// Writes every field the window edits into the first settings row, with the two passwords, in one
// transaction. Throws DbError; nothing is written then.
void speichernEinstellungen(Database& db, const Konfiguration& config, const PasswordChange& password1,
                            const PasswordChange& password2);

// Device types, ports, the two calibration factors and the language take effect at the next start.
bool restartNeeded(const SettingsRow& loaded, const Konfiguration& saved, int savedLanguage);

// The result of a backup folder choice: the folder to put into the field, or a message to show.
struct FolderChoice {
    std::optional<QString> folder;
    std::optional<Notice> notice;
};
// `chosen` as the folder dialog returned it (empty: nothing chosen); `current` the field's text.
FolderChoice checkBackupFolder(const QString& chosen, const QString& current, const QString& programFolder);

} // namespace settings
} // namespace kvt
