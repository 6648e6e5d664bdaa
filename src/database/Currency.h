#pragma once

#include <QString>
#include <compare>
#include <cstdint>

class QLocale;

namespace kvt {

// Fixed-point amount with four decimals, as the station keeps weights, quotas and factors.
class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t raw) { return Currency(raw); }
    static constexpr Currency fromWhole(int64_t whole) { return Currency(whole * Scale); }
    // Rounds to four decimals; stored values are read back through this.
    static Currency fromDouble(double value);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / Scale; }
    // Whole part, fraction dropped towards zero.
    constexpr int64_t whole() const { return m_raw / Scale; }
    constexpr bool isWhole() const { return m_raw % Scale == 0; }

    // Half away from zero to a whole number (2.5 -> 3, -2.5 -> -3).
    Currency runden() const;
    // Half to even to a whole number, for dosing levels.
    Currency roundHalfEven() const;

    QString toString(const QLocale& locale, int decimals) const;

    constexpr Currency operator+(Currency o) const { return Currency(m_raw + o.m_raw); }
    constexpr Currency operator-(Currency o) const { return Currency(m_raw - o.m_raw); }
    constexpr Currency operator-() const { return Currency(-m_raw); }
    Currency& operator+=(Currency o) {
        m_raw += o.m_raw;
        return *this;
    }
    Currency& operator-=(Currency o) {
        m_raw -= o.m_raw;
        return *this;
    }
    constexpr auto operator<=>(const Currency&) const = default;

private:
    constexpr explicit Currency(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};

} // namespace kvt
