#pragma once

#include <QLocale>
#include <QString>
#include <optional>

namespace kvt {

// The text catalogue texte.mdb: table Texte with form, control, property and one text column per
// language (positions 3..7), plus folded key columns so that keys match without regard to case,
// umlauts included. Every lookup opens the file afresh; nothing is cached.
namespace catalogue {

inline constexpr int LanguageCount = 5;

// Language number 1..5 (Deutsch, English, Français, Italiano, Magyar).
int language();
void setLanguage(int number);
bool languageIsSet();
// The locale of the chosen language for numbers shown, typed and logged (1.234,50 in German).
QLocale locale();

// The catalogue file; defaults to texte.mdb in the program folder.
QString path();
void setPath(const QString& path);

// Trimmed and case-folded form of a key, as stored in the key columns.
QString foldKey(const QString& key);

// The text of the current language, or nullopt when the row is missing or its column is null.
// Throws DbError when the catalogue cannot be read.
std::optional<QString> lookup(const QString& form, const QString& control, const QString& property);

} // namespace catalogue

// The locale of a language number (1 Deutsch, 2 English, 3 Français, 4 Italiano, 5 Magyar): numbers are
// shown and typed in it, never in the machine's own locale. Outside 1..5: German.
QLocale languageLocale(int number);

// One catalogue text, German when the language's column is null, empty when no row. Throws DbError.
QString textlesen(const QString& form, const QString& control, const QString& property);
// textlesen for places that must go on without the catalogue: empty when it cannot be read.
QString catalogueText(const QString& form, const QString& control, const QString& property);
// The same with a default (the German text) for a catalogue that lacks the row or cannot be read.
QString catalogueText(const QString& form, const QString& control, const QString& property,
                      const QString& fallback);
// The catalogue text, two line feeds, the error number, a blank and the trimmed description.
QString fehlertextlesen(const QString& form, const QString& control, const QString& property, int number,
                        const QString& description);

// SPRACHE.DAT: the language number from the first character of the first item; nullopt when the
// file is missing or its first character is not a language number 1..5.
std::optional<int> readLanguageFile(const QString& folder);
// Writes the number and a line end; false when the file cannot be written.
bool writeLanguageFile(const QString& folder, int number);

} // namespace kvt
