#pragma once

#include <QLocale>

namespace kvt {

// The locale of a language number (1 Deutsch, 2 English, 3 Français, 4 Italiano, 5 Magyar): numbers are
// shown and typed in it, never in the machine's own locale.
QLocale languageLocale(int number);

// Makes a language number current for the whole program: catalogue column, message titles, default
// number locale and Qt's own words (standard buttons, file and print dialogs). Called once the language
// is fixed at start and again after the settings window stored another one.
void applyLanguage(int number);

// The Qt translation installed for the current language ("" for English, which Qt speaks itself).
QString installedQtTranslation();

} // namespace kvt
