#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace kvt::delivery {

inline constexpr qint64 MinNumber = 1;
inline constexpr qint64 MaxNumber = 999999;
inline constexpr qint64 MinWeight = -99999999;
inline constexpr qint64 MaxWeight = 99999999;
inline constexpr int SampleNumberLength = 64;

// A typed delivery number 1 .. 999,999 (group separators of `locale` allowed); nullopt otherwise.
std::optional<qint64> parseNumber(const QString& text, const QLocale& locale);
// A typed weight in whole kilograms, -99,999,999 .. 99,999,999; nullopt otherwise.
std::optional<qint64> parseWeight(const QString& text, const QLocale& locale);
// A typed date (d.m.yyyy, d.m.yy, or yyyymmdd) as the stored yyyymmdd; nullopt when empty or invalid.
std::optional<QString> parseDate(const QString& text);
// A typed time (h:mm:ss, h:mm, or hhmmss) as the stored hhmmss; nullopt when empty or invalid.
std::optional<QString> parseTime(const QString& text);

// How the fields show their values: the number ungrouped, the weight grouped by thousands, the
// stored date as dd.mm.yyyy and the time as hh:mm:ss. A stored date or time that is no valid date
// or time shows empty.
QString numberText(qint64 number);
QString weightText(qint64 kilograms, const QLocale& locale);
QString dateText(const QString& stored);
QString timeText(const QString& stored);

QString storedDate(const QDate& date);
QString storedTime(const QTime& time);

} // namespace kvt::delivery
