/*
 * Converts between what an operator types or sees in the delivery fields and the values that are
 * stored. The parse functions trim the text, try the accepted forms and return nullopt for
 * anything else; the text functions go the other way and show an unreadable stored value as empty.
 * Dates and times are stored as fixed-width digits, so their text order is also their order in
 * time.
 */
#include "deliveries/DeliveryFields.h"

namespace kvt::delivery {

namespace {

// Both limits are inclusive. In a German locale "1.200" gives 1200, while "1,5" and an empty text
// are refused.
std::optional<qint64> parseWhole(const QString& text, const QLocale& locale, qint64 min, qint64 max) {
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong value = locale.toLongLong(t, &ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

QDate dateFromStored(const QString& stored) {
    return QDate::fromString(stored, QStringLiteral("yyyyMMdd"));
}

QTime timeFromStored(const QString& stored) {
    return QTime::fromString(stored, QStringLiteral("HHmmss"));
}

} // namespace

std::optional<qint64> parseNumber(const QString& text, const QLocale& locale) {
    return parseWhole(text, locale, MinNumber, MaxNumber);
}

std::optional<qint64> parseWeight(const QString& text, const QLocale& locale) {
    return parseWhole(text, locale, MinWeight, MaxWeight);
}

std::optional<QString> parseDate(const QString& text) {
    const QString t = text.trimmed();
    QDate date;
    // "1.1.2024" also has eight characters; the test for the dot keeps it out of the stored form.
    if (t.size() == 8 && !t.contains(QLatin1Char('.')))
        date = dateFromStored(t);
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    // Two-digit years are this century's (Qt reads them as 19yy).
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("d.M.yy")).addYears(100);
    // Four-digit years keep the stored text at eight characters.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return storedDate(date);
}

std::optional<QString> parseTime(const QString& text) {
    const QString t = text.trimmed();
    QTime time;
    if (t.size() == 6 && !t.contains(QLatin1Char(':')))
        time = timeFromStored(t);
    // The first format that fits wins, and missing seconds count as 0: "7:05" is stored as
    // "070500".
    for (const char* format : {"H:mm:ss", "H:mm", "H:m:s", "H:m"}) {
        if (time.isValid())
            break;
        time = QTime::fromString(t, QString::fromLatin1(format));
    }
    if (!time.isValid())
        return std::nullopt;
    return storedTime(time);
}

QString numberText(qint64 number) {
    return QString::number(number);
}

// parseWeight reads this text back when given the same locale.
QString weightText(qint64 kilograms, const QLocale& locale) {
    return locale.toString(qlonglong(kilograms));
}

QString dateText(const QString& stored) {
    const QDate date = dateFromStored(stored.trimmed());
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString timeText(const QString& stored) {
    const QTime time = timeFromStored(stored.trimmed());
    return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString storedDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QString storedTime(const QTime& time) {
    return time.toString(QStringLiteral("HHmmss"));
}

} // namespace kvt::delivery
