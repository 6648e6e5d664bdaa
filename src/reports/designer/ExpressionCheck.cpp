/*
 * Parses an expression and collects, sorted and in their typed spelling, the names absent from the
 * lower-case known set; a failed parse or check() leaves the error text instead.
 */
#include "reports/designer/ExpressionCheck.h"

#include "reports/engine/Expression.h"

#include <algorithm>

namespace kvt::report {

ExpressionCheck checkExpression(const QString& text, const QSet<QString>& known) {
    ExpressionCheck out;
    try {
        const Expression e = Expression::parse(text);
        e.check();
        for (const QString& n : e.names())
            if (!known.contains(n.toLower()))
                out.unknownNames << n;
        std::sort(out.unknownNames.begin(), out.unknownNames.end());
    } catch (const ExpressionError& e) {
        out.error = e.message();
    }
    return out;
}

} // namespace kvt::report
