/*
 * Reads the event log backwards in time, one page per connection. The place is kept as the last
 * line handed out, not as an offset, so lines added between two pages neither shift nor repeat the
 * rest. It moves on only after a page was read completely, so a call that threw can be repeated.
 */
#include "log/LogPages.h"

#include "database/Database.h"
#include "log/EventLog.h"

namespace kvt {

// At least one line per page: with a size of 0 no page would count as short and the end would
// never be reached.
LogPages::LogPages(QString path, QString password, QString from, QString to, int pageSize)
    : m_path(std::move(path)), m_password(std::move(password)), m_from(std::move(from)), m_to(std::move(to)),
      m_pageSize(pageSize > 0 ? pageSize : 1) {}

QList<LogLine> LogPages::next() {
    QList<LogLine> lines;
    if (m_atEnd)
        return lines;
    Database db = Database::open(m_path, Database::Mode::ReadOnly, EventLog::rawKey(m_path, m_password));
    // The row key breaks ties of one second in the order the lines were written; the index on
    // (Datum, Zeit) carries it, so each page is a short walk down the index.
    QString sql =
        QStringLiteral("SELECT \"Benutzer\", \"Datum\", \"Zeit\", \"Text\", rowid FROM \"Protokoll\" "
                       "WHERE \"Datum\" >= ? AND \"Datum\" <= ?");
    // Compares in the order of the sort below. After row 17 at 140709, row 16 of that second still
    // follows.
    if (m_last)
        sql += QStringLiteral(" AND (\"Datum\", \"Zeit\", rowid) < (?, ?, ?)");
    sql += QStringLiteral(" ORDER BY \"Datum\" DESC, \"Zeit\" DESC, rowid DESC LIMIT ?");
    Statement st = db.prepare(sql);
    st.bind(1, m_from).bind(2, m_to);
    if (m_last)
        st.bind(3, m_last->datum).bind(4, m_last->zeit).bind(5, m_last->row);
    // The limit is the sixth placeholder when continuing, the third on the first page.
    st.bind(m_last ? 6 : 3, m_pageSize);
    while (st.step())
        lines.append(LogLine{st.text(0), st.text(1), st.text(2), st.text(3), st.int64(4)});
    if (lines.size() < m_pageSize)
        m_atEnd = true;
    if (!lines.isEmpty())
        m_last = lines.last();
    return lines;
}

std::optional<QString> LogPages::oldestDay(const QString& path, const QString& password) {
    Database db = Database::open(path, Database::Mode::ReadOnly, EventLog::rawKey(path, password));
    Statement st = db.prepare(QStringLiteral("SELECT MIN(\"Datum\") FROM \"Protokoll\""));
    // MIN over an empty table still returns one row, holding NULL.
    if (!st.step() || st.isNull(0))
        return std::nullopt;
    return st.text(0);
}

QString logDateText(const QString& datum) {
    return datum.right(2) + QLatin1Char('.') + datum.mid(4, 2) + QLatin1Char('.') + datum.left(4);
}

QString logTimeText(const QString& zeit) {
    return zeit.left(2) + QLatin1Char(':') + zeit.mid(2, 2) + QLatin1Char(':') + zeit.right(2);
}

} // namespace kvt
