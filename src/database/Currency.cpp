#include "database/Currency.h"

#include <QLocale>
#include <cmath>

namespace kvt {

Currency Currency::fromDouble(double value) {
    return Currency(static_cast<int64_t>(std::llround(value * Scale)));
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
