#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kvt {

// One line of the event log as the viewer lists it.
struct LogLine {
    QString benutzer;
    QString datum; // yyyymmdd
    QString zeit;  // hhmmss
    QString text;  // leading blanks kept: they carry the line's level
    qint64 row = 0;
};

// Reads the lines of the event log whose Datum lies in [from, to] (texts yyyymmdd), newest first,
// one page at a time. Each page opens the log, reads and closes it again, so that the station can
// keep writing its lines (it opens the log exclusively for each one) while the viewer is open.
class LogPages {
public:
    LogPages(QString path, QString password, QString from, QString to, int pageSize = 250);

    // The next page, continuing after the last line handed out. Throws DbError.
    QList<LogLine> next();
    bool atEnd() const { return m_atEnd; }

    // The oldest logged day, nullopt for an empty log. Throws DbError.
    static std::optional<QString> oldestDay(const QString& path, const QString& password);

private:
    QString m_path, m_password, m_from, m_to;
    int m_pageSize;
    bool m_atEnd = false;
    std::optional<LogLine> m_last;
};

// "20240305" -> "05.03.2024" and "140709" -> "14:07:09", as the viewer shows them.
QString logDateText(const QString& datum);
QString logTimeText(const QString& zeit);

} // namespace kvt
