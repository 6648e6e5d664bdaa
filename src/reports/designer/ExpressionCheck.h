#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kvt::report {

// What the designer says about an expression while it is typed.
struct ExpressionCheck {
    QString error;            // the project cannot take it (syntax, unknown function, arguments)
    QStringList unknownNames; // names that nothing defines now: printed empty unless defined later
    bool ok() const { return error.isEmpty(); }
};

// `known` holds the defined field and variable names in lower case.
ExpressionCheck checkExpression(const QString& text, const QSet<QString>& known);

} // namespace kvt::report
