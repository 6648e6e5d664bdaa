#pragma once

#include "core/MessageTitles.h"
#include "texts/Catalogue.h"

#include <QString>

namespace kvt {

// Makes a language number current for the whole program: catalogue column, message titles, default
// number locale and Qt's own words (standard buttons, file and print dialogs). Called once the language
// is fixed at start and again after the settings window stored another one.
void applyLanguage(int number);

// Takes the six message titles' words from the catalogue in the current language (the German words
// when the catalogue cannot be read).
void buildMessageTitles();

// The message's text in the operator's language: its catalogue row where it has one and the
// catalogue holds it, else its German text.
QString wording(const Notice& notice);

// The Qt translation installed for the current language ("" for English, which Qt speaks itself).
QString installedQtTranslation();

} // namespace kvt
