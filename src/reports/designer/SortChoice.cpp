/*
 * Converts between a list of sort terms and the "SORT=" line of a project, in both directions.
 * sortLineOf brackets column names where needed and joins the terms. sortTermsOf first has the
 * expression checked by validatedOrderBy and only then takes it apart, removing direction and
 * quoting.
 */
#include "reports/designer/SortChoice.h"

#include "reports/engine/SortExpression.h"

namespace kvt::report {

namespace {
// False means sortLineOf must bracket the name: "Unit price" and "2nd" both need it, the latter
// for its leading digit.
bool plainName(const QString& name) {
    if (name.isEmpty() || name.front().isDigit())
        return false;
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != u'_')
            return false;
    return true;
}
QString unbracketed(QString name) {
    name = name.trimmed();
    // The size test keeps a lone "[" from counting as both ends.
    if (name.size() >= 2 && name.front() == u'[' && name.back() == u']')
        return name.mid(1, name.size() - 2);
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"')
        return name.mid(1, name.size() - 2);
    return name;
}
} // namespace

QString sortLineOf(const QList<SortTerm>& terms) {
    if (terms.isEmpty())
        return QStringLiteral("SORT=default");
    QStringList parts;
    for (const SortTerm& t : terms)
        parts << (plainName(t.column) ? t.column : u'[' + t.column + u']') +
                     (t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return QStringLiteral("SORT=") + parts.join(QStringLiteral(", "));
}

std::optional<QList<SortTerm>> sortTermsOf(const QString& line, const QStringList& columns, QString* reason) {
    QString dummy;
    QString* why = reason ? reason : &dummy;
    // As the station reads it: empty or "default" means the query's own order.
    if (line.isEmpty() || line.contains(QLatin1String("default")))
        return QList<SortTerm>();
    // Drops the five characters of "SORT=", so "SORT=Name DESC" leaves "Name DESC".
    const QString expression = line.mid(5);
    if (!validatedOrderBy(expression, columns, {}, why))
        return std::nullopt;
    QList<SortTerm> terms;
    for (const QString& item : expression.split(u',')) {
        QString rest = item.trimmed();
        SortTerm t;
        // The blank belongs to the suffix, so a column whose name merely ends in "desc" stays
        // whole.
        if (rest.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            t.descending = true;
            rest.chop(5);
        } else if (rest.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
            rest.chop(4);
        }
        const QString name = unbracketed(rest);
        for (const QString& c : columns)
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                t.column = c;
        terms << t;
    }
    return terms;
}

} // namespace kvt::report
