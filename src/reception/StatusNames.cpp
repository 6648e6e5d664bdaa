/*
 * Keeps the status names in one static table that statusbezeichnungen fills from the text
 * catalogue; until that has run, every lookup gives an empty name.
 */
#include "reception/StatusNames.h"

#include "database/Database.h"
#include "texts/Catalogue.h"

#include <array>

namespace kvt {

namespace {

constexpr int StatusCount = 51;
constexpr int NamedCodes[] = {0, 10, 11, 12, 13, 15, 16, 20, 21, 24, 25, 30, 32, 33, 40, 41, 42, 43, 50};

std::array<QString, StatusCount>& names() {
    static std::array<QString, StatusCount> table;
    return table;
}

} // namespace

void statusbezeichnungen() {
    auto& table = names();
    // Emptied first, so that a repeated load failing midway leaves no names from the earlier one.
    table.fill(QString());
    try {
        for (int code : NamedCodes)
            table[code] =
                textlesen(QStringLiteral("Allgemein"), QStringLiteral("Status"), QString::number(code));
    } catch (const DbError&) {
        // The station runs on with bare numbers in its status line.
    }
}

QString statusName(int code) {
    if (code < 0 || code >= StatusCount)
        return QString();
    return names()[code];
}

// An unnamed code keeps its trailing blank: 17 gives " 17 ".
QString statusLine(int code) {
    return QLatin1Char(' ') + QString::number(code) + QLatin1Char(' ') + statusName(code).trimmed();
}

} // namespace kvt
