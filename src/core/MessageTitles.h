#pragma once

#include <QString>

namespace kvt {

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class Title {
    Eingabefehler,
    Bedienungsfehler,
    Sicherheitsabfrage,
    ZweiteSicherheitsabfrage,
    Information,
    Warnung
};

// A message that logic hands to its window to show: icon, title and text.
struct Notice {
    MessageIcon icon = MessageIcon::Error;
    Title title = Title::Bedienungsfehler;
    QString text;
};

inline QString programTitle() {
    return QStringLiteral("KVT420");
}

// "KVT420 " and the catalogue word of the title. Until buildMessageTitles() has run, the German
// words are used: a lookup before the language is fixed would read the wrong column.
QString meldungstitel(Title title);
// Builds the six titles from the catalogue in the current language (falls back to German words
// when the catalogue cannot be read).
void buildMessageTitles();
// Back to the state before the language is known.
void resetMessageTitles();

} // namespace kvt
