#pragma once

#include <QString>
#include <optional>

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

inline QString programTitle() {
    return QStringLiteral("KVT420");
}

// A row of the catalogue (form, control, property).
struct CatalogueKey {
    QString form, control, property;
};

// A message that logic hands to its window to show: icon, title and text.
struct Notice {
    Notice(MessageIcon icon = MessageIcon::Error, Title title = Title::Bedienungsfehler, QString text = {},
           std::optional<CatalogueKey> key = {}, QString lead = {}, QString tail = {})
        : icon(icon), title(title), text(std::move(text)), key(std::move(key)), lead(std::move(lead)),
          tail(std::move(tail)) {}

    MessageIcon icon;
    Title title;
    QString text; // the whole message in German
    // Where part of the message has a catalogue row: the window says lead, the row's text in the
    // operator's language and tail; `text` is lead, the German words and tail.
    std::optional<CatalogueKey> key;
    QString lead, tail;
};

// "KVT420 " and the word of the title in the current language. Until the words are set, the German
// words are used: a lookup before the language is fixed would read the wrong column.
QString meldungstitel(Title title);
// The German word of a title, also its key in the catalogue ("2. Sicherheitsabfrage").
QString messageTitleKey(Title title);
// Sets the word shown after "KVT420 "; an empty word shows the German one.
void setMessageTitleWord(Title title, const QString& word);
// Back to the state before the language is known.
void resetMessageTitles();

} // namespace kvt
