/*
 * Titles come from two parallel arrays indexed by the enum value: the fixed German words and the
 * complete titles built when a word is set. An empty built entry means "not set", and the lookup
 * then falls back to the German word.
 */
#include "core/MessageTitles.h"

#include <array>

namespace kvt {

namespace {

// The order must match the enumerators of Title, since the value is the index: Title::Information
// is 4 and yields "Information".
constexpr std::array<const char*, 6> Keys = {"Eingabefehler",      "Bedienungsfehler",
                                             "Sicherheitsabfrage", "2. Sicherheitsabfrage",
                                             "Information",        "Warnung"};

std::array<QString, 6>& titles() {
    static std::array<QString, 6> t;
    return t;
}

} // namespace

QString meldungstitel(Title title) {
    const auto i = size_t(title);
    const QString& built = titles()[i];
    if (!built.isEmpty())
        return built;
    return programTitle() + QLatin1Char(' ') + QString::fromUtf8(Keys[i]);
}

QString messageTitleKey(Title title) {
    return QString::fromUtf8(Keys[size_t(title)]);
}

void setMessageTitleWord(Title title, const QString& word) {
    titles()[size_t(title)] =
        programTitle() + QLatin1Char(' ') + (word.isEmpty() ? messageTitleKey(title) : word);
}

void resetMessageTitles() {
    titles().fill(QString());
}

} // namespace kvt
