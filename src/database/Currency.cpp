#include "database/Currency.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace kvt {

Currency Currency::fromDouble(double value) {
    // Beyond the range of the raw value (or not a number) the conversion is undefined: the largest
    // amounts stand for what lies beyond, and nan counts as zero.
    if (std::isnan(value))
        return Currency(0);
    const double raw = value * Scale;
    if (raw >= 9.2e18)
        return Currency(std::numeric_limits<int64_t>::max());
    if (raw <= -9.2e18)
        return Currency(std::numeric_limits<int64_t>::min());
    return Currency(static_cast<int64_t>(std::llround(raw)));
}

Currency Currency::runden() const {
    const int64_t whole = m_raw / Scale;
    const int64_t frac = m_raw % Scale;
    if (frac >= Scale / 2)
        return fromWhole(whole + 1);
    if (frac <= -Scale / 2)
        return fromWhole(whole - 1);
    return fromWhole(whole);
}

Currency Currency::roundHalfEven() const {
    const int64_t whole = m_raw / Scale;
    const int64_t frac = m_raw % Scale;
    const int64_t half = Scale / 2;
    if (frac > half || (frac == half && whole % 2 != 0))
        return fromWhole(whole + 1);
    if (frac < -half || (frac == -half && whole % 2 != 0))
        return fromWhole(whole - 1);
    return fromWhole(whole);
}

QString Currency::toString(const QLocale& locale, int decimals) const {
    if (decimals == 0)
        return locale.toString(static_cast<qlonglong>(runden().whole()));
    return locale.toString(toDouble(), 'f', decimals);
}

} // namespace kvt
