#include "core/MessageTitles.h"

#include "database/Database.h"
#include "texts/Catalogue.h"

#include <array>

namespace kvt {

namespace {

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

void buildMessageTitles() {
    for (size_t i = 0; i < Keys.size(); ++i) {
        QString word;
        try {
            word = textlesen(QStringLiteral("allgemein"), QString::fromUtf8(Keys[i]), QStringLiteral("1"));
        } catch (const DbError&) {
        }
        if (word.isEmpty())
            word = QString::fromUtf8(Keys[i]);
        titles()[i] = programTitle() + QLatin1Char(' ') + word;
    }
}

void resetMessageTitles() {
    titles().fill(QString());
}

} // namespace kvt
