#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

namespace kvt::report {

// The type codes a field or variable is handed over with.
namespace typecode {
inline constexpr quint32 Text = 0x10000000;
inline constexpr quint32 Numeric = 0x08000000;
inline constexpr quint32 Date = 0x04000002;
inline constexpr quint32 Boolean = 0x02000000;
} // namespace typecode

// One typed value of a report: a field, a variable or the result of an expression. Dates are day
// numbers (days since 30 December 1899, the time of day as fraction), like the office programs use.
struct Value {
    enum class Type { Null, Text, Number, Date, Boolean };
    Type type = Type::Null;
    QString text;
    double number = 0.0;

    static Value null() { return {}; }
    static Value ofText(const QString& t) { return {Type::Text, t, 0.0}; }
    static Value ofNumber(double n) { return {Type::Number, {}, n}; }
    static Value ofDate(double dayNumber) { return {Type::Date, {}, dayNumber}; }
    static Value ofBool(bool b) { return {Type::Boolean, {}, b ? 1.0 : 0.0}; }
    // From handed-over contents and a type code; contents that do not parse stay text ("(NULL)").
    static Value fromContents(const QString& contents, quint32 typeCode);

    bool isNull() const { return type == Type::Null; }
    bool isNumeric() const { return type == Type::Number || type == Type::Date || type == Type::Boolean; }
    // Text form in a locale: numbers without group separators, dates in the short date format.
    QString toText(const QLocale& locale) const;
    // Numeric form; text is parsed (C locale first, then the given one); false when it cannot be.
    bool toNumber(double* out, const QLocale& locale) const;
    bool truthy() const;
};

// Day number of a calendar date and back.
double dayNumber(const QDate& date);
QDate dateOfDayNumber(double dayNumber);

} // namespace kvt::report
