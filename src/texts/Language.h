#pragma once

#include "texts/Catalogue.h"

#include <QString>

namespace kvt {

// Makes a language number current for the whole program: catalogue column, message titles, default
// number locale and Qt's own words (standard buttons, file and print dialogs). Called once the language
// is fixed at start and again after the settings window stored another one.
void applyLanguage(int number);

// The Qt translation installed for the current language ("" for English, which Qt speaks itself).
QString installedQtTranslation();

} // namespace kvt
