#pragma once

#include <QString>

namespace kvt {

// The operator passwords inside Programmstatus1/2: 1024 filler characters (codes 48..121) of which
// 105 from position 201 (manual operation) or 401 (maintenance) hold the record: a marker ('0' no
// password, '1' PBKDF2-HMAC-SHA256), 8 hex digits iterations, 32 hex salt, 64 hex key. Nothing else
// in the program reads or writes these positions.
namespace password {

inline constexpr int FieldLength = 1024;
inline constexpr int RecordLength = 105;
inline constexpr int DefaultIterations = 600000;

enum class Kind { Manual = 1, Maintenance = 2 };
enum class State { NoPassword, Set, Unreadable };

// 1024 random characters from the filler alphabet.
QString makeFiller();
// A fresh field with "no password" in both records, as a new station and the upgrade write it.
QString makeEmptyField();

State state(const QString& field, Kind kind);
// True only for a readable record whose key matches the trimmed input; "no password" matches only
// an empty input. An unreadable record never matches.
bool verify(const QString& field, Kind kind, const QString& typed);
// Returns the field with the record replaced; an empty (trimmed) password writes "no password" over
// fresh filler, so nothing of an earlier password stays.
// A field shorter than 1024 characters is completed with filler first.
QString write(const QString& field, Kind kind, const QString& password, int iterations = DefaultIterations);

} // namespace password
} // namespace kvt
