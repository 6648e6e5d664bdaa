/*
 * Turns a sort expression into an ORDER BY clause built from known names. validatedOrderBy splits
 * the text at commas and has term check each item; the first refused item ends the work, so no
 * partial clause is returned. Names go into the clause in the spelling of the caller's lists, not
 * that of the expression.
 */
#include "reports/engine/SortExpression.h"

#include "database/Database.h"
#include "database/NameOrder.h"

namespace kvt::report {
namespace {

QString unquote(QString name) {
    name = name.trimmed();
    // Needs two characters, so that a lone quote is not taken for both ends of a pair.
    if (name.size() >= 2 &&
        ((name.front() == u'"' && name.back() == u'"') || (name.front() == u'[' && name.back() == u']')))
        return name.mid(1, name.size() - 2);
    return name;
}

QString known(const QString& name, const QStringList& list) {
    for (const QString& k : list)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

// One item "name [ASC|DESC]" into a quoted term; empty with a reason when refused.
QString term(const QString& item, const QStringList& columns, const QStringList& tables, QString* reason) {
    QString rest = item.trimmed();
    QString direction;
    for (const char* d : {"ASC", "DESC"}) {
        const QString word = QLatin1String(d);
        // The word counts as a direction only after white space and a name: "Datum DESC" is split,
        // while "DESC" alone or "NameDesc" stays a column name.
        if (rest.size() > word.size() && rest.endsWith(word, Qt::CaseInsensitive) &&
            rest[rest.size() - word.size() - 1].isSpace()) {
            direction = word;
            rest = rest.left(rest.size() - word.size()).trimmed();
            break;
        }
    }
    QString table;
    QString column = unquote(rest);
    const qsizetype dot = rest.lastIndexOf(u'.');
    // The whole text is tried as a column first, so a known name containing a dot is not split.
    // Otherwise the last dot separates table and column.
    if (known(column, columns).isEmpty() && dot > 0) {
        table = known(unquote(rest.left(dot)), tables);
        column = unquote(rest.mid(dot + 1));
        if (table.isEmpty()) {
            *reason = QStringLiteral("unknown table in \"%1\"").arg(item.trimmed());
            return {};
        }
    }
    const QString name = known(column, columns);
    if (name.isEmpty()) {
        *reason = QStringLiteral("\"%1\" is not a column of the query").arg(item.trimmed());
        return {};
    }
    QString out = table.isEmpty() ? quoted(name) : quoted(table) + u'.' + quoted(name);
    // The collation goes before the direction, where SQL expects it.
    if (nameorder::isNameColumn(name))
        out += nameorder::collate();
    if (!direction.isEmpty())
        out += u' ' + direction;
    return out;
}

} // namespace

std::optional<QString> validatedOrderBy(const QString& expression, const QStringList& knownColumns,
                                        const QStringList& knownTables, QString* reason) {
    QString dummy;
    QString* why = reason ? reason : &dummy;
    if (expression.trimmed().isEmpty())
        return QString();
    QStringList terms;
    for (const QString& item : expression.split(u',')) {
        if (item.trimmed().isEmpty()) {
            *why = QStringLiteral("empty entry in the sort expression");
            return std::nullopt;
        }
        const QString t = term(item, knownColumns, knownTables, why);
        // An empty term means refusal, and term has already stored the reason.
        if (t.isEmpty())
            return std::nullopt;
        terms << t;
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

} // namespace kvt::report
