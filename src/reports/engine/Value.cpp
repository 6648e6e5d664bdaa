/*
 * Turns handed-over field contents into typed values and back into text, numbers or a truth test.
 * Numbers, dates and booleans all live in the same double, so the conversions differ only by the
 * type tag, and contents that fail to parse become text instead of an error.
 */
#include "reports/engine/Value.h"

#include <QDate>
#include <cmath>

namespace kvt::report {

namespace {
// Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
const QDate& epoch() {
    static const QDate d(1899, 12, 30);
    return d;
}
} // namespace

double dayNumber(const QDate& date) {
    return double(epoch().daysTo(date));
}

QDate dateOfDayNumber(double n) {
    // Rounded down, not toward zero: -0.25 belongs to day -1, while 2.75 drops its time of day and
    // gives 1 January 1900.
    return epoch().addDays(qint64(std::floor(n)));
}

Value Value::fromContents(const QString& contents, quint32 typeCode) {
    bool ok = false;
    switch (typeCode) {
    case typecode::Numeric: {
        const double n = contents.trimmed().toDouble(&ok);
        return ok ? ofNumber(n) : ofText(contents);
    }
    case typecode::Date: {
        const double n = contents.trimmed().toDouble(&ok);
        return ok ? ofDate(n) : ofText(contents);
    }
    case typecode::Boolean: {
        const QString t = contents.trimmed().toUpper();
        if (t == QLatin1String(".T.") || t == QLatin1String("TRUE") || t == QLatin1String("1") ||
            t == QLatin1String("-1"))
            return ofBool(true);
        if (t == QLatin1String(".F.") || t == QLatin1String("FALSE") || t == QLatin1String("0"))
            return ofBool(false);
        return ofText(contents);
    }
    default:
        return ofText(contents);
    }
}

QString Value::toText(const QLocale& locale) const {
    switch (type) {
    case Type::Null:
        return {};
    case Type::Text:
        return text;
    case Type::Boolean:
        return number != 0.0 ? QStringLiteral(".T.") : QStringLiteral(".F.");
    case Type::Date:
        return locale.toString(dateOfDayNumber(number), QLocale::ShortFormat);
    case Type::Number: {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3.
        return plain.toString(number, 'g', 15);
    }
    }
    return {};
}

bool Value::toNumber(double* out, const QLocale& locale) const {
    if (isNumeric()) {
        *out = number;
        return true;
    }
    if (type == Type::Null) {
        *out = 0.0;
        return true;
    }
    bool ok = false;
    const QString t = text.trimmed();
    // The C locale wins, so "1.234" is 1.234 even where the point groups thousands; "1,5" needs
    // the second try.
    double n = t.toDouble(&ok);
    if (!ok)
        n = locale.toDouble(t, &ok);
    if (ok)
        *out = n;
    return ok;
}

bool Value::truthy() const {
    switch (type) {
    case Type::Null:
        return false;
    case Type::Text:
        // Text counts by not being empty, so "0" and ".F." as text are true.
        return !text.isEmpty();
    default:
        return number != 0.0;
    }
}

} // namespace kvt::report
