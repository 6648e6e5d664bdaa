#pragma once

#include "reports/engine/Value.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kvt::report {

// A syntax or evaluation error of a report expression.
class ExpressionError : public std::runtime_error {
public:
    explicit ExpressionError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// What an expression sees while it is evaluated: the defined names and the page being laid out.
class Scope {
public:
    virtual ~Scope() = default;
    // The value of a field or variable; nullopt when it is not defined.
    virtual std::optional<Value> lookup(const QString& name) const = 0;
    virtual int pageNumber() const { return 1; }
    // Count(): the rows of the group or table a subtotal or total line closes (0 elsewhere).
    virtual qint64 rowCount() const { return 0; }
    virtual QLocale locale() const;
    // Told once per evaluation about a name nothing defines.
    virtual void undefined(const QString&) const {}
};

// Marks the place of the page count in a text; the renderer replaces it once the count is known.
inline constexpr QChar PageCountMark = QChar(0xE000);

struct Node;

// A parsed expression: names, numbers, "texts", + - * / %, & (joining), comparisons (= <> < > <= >=),
// and, or, not, and the functions If, Round, FormatNumber, FormatDate, FormatTime, Date8, Str, Val,
// Upper, Lower, Trim, Left, Right, Len, Empty, Page, Pages, Today, Count. Names may carry the relation
// prefixes (Übernahmen.Adresse@Adressen.LNummer:Name) or stand in [brackets].
class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Throws ExpressionError with the position of the fault.
    static Expression parse(const QString& text);
    // Throws ExpressionError (wrong types, unknown function, division by zero).
    Value evaluate(const Scope& scope) const;
    // Throws ExpressionError for a call of an unknown function or with a wrong number of arguments,
    // wherever it stands (evaluation finds these only on the branch it takes).
    void check() const;
    // Every field or variable name the expression refers to.
    QSet<QString> names() const;
    bool isEmpty() const { return !m_root; }

private:
    std::unique_ptr<Node> m_root;
};

} // namespace kvt::report
