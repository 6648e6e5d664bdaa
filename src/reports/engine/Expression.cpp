/*
 * Parses report expressions and computes their values. Lexer cuts the text into tokens, Parser
 * builds a tree of Node objects from them by recursive descent, and Evaluator walks that tree
 * against a Scope, which supplies names, page number and row count. The tree is not changed by
 * evaluation, so one parsed Expression can be evaluated for many rows. Errors at any stage travel
 * as ExpressionError; check() finds wrong calls without evaluating anything.
 */
#include "reports/engine/Expression.h"

#include "texts/Catalogue.h"

#include <QDate>
#include <QList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kvt::report {

QLocale Scope::locale() const {
    return catalogue::locale();
}

// One element of the parsed tree, which owns its operands. The kind fixes the number of args: none
// for Literal and Name, one for Unary, two for Binary, and for Call whatever the text held, so the
// evaluator must check a call before it indexes them.
struct Node {
    enum class Kind { Literal, Name, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    Value literal;
    QString text; // name, operator or function name
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using NodePtr = std::unique_ptr<Node>;

// A piece of the source text. `pos` counts from 0 and the error messages add 1. Only a Number
// fills `number`.
struct Token {
    enum class Kind { End, Number, String, Name, Op, LParen, RParen, Comma };
    Kind kind = Kind::End;
    QString text;
    double number = 0.0;
    int pos = 0;
};

bool nameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
// Dot, "@" and ":" continue a name but cannot start one, so a relation prefix stays in a single
// token. A blank or a hyphen ends the name; such names need brackets.
bool namePart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'@' || c == u':';
}

// Cuts the text into tokens in one pass. It keeps only a reference to the text, which must
// therefore outlive it.
class Lexer {
public:
    explicit Lexer(const QString& s) : m_s(s) {}
    std::vector<Token> run() {
        std::vector<Token> out;
        while (true) {
            while (m_i < m_s.size() && m_s[m_i].isSpace())
                ++m_i;
            if (m_i >= m_s.size()) {
                // The closing End token lets the parser look at the current token without a bounds
                // check.
                out.push_back({Token::Kind::End, {}, 0, int(m_i)});
                return out;
            }
            out.push_back(next());
        }
    }

private:
    [[noreturn]] void fail(const QString& what) const {
        throw ExpressionError(QStringLiteral("%1 at position %2").arg(what).arg(m_i + 1));
    }
    Token next() {
        const int start = int(m_i);
        const QChar c = m_s[m_i];
        if (c.isDigit())
            return number(start);
        if (c == u'"')
            return string(start);
        if (c == u'[')
            return bracketName(start);
        // Words such as "and" or "true" also come out as Name tokens; the parser tells them apart
        // by their text.
        if (nameStart(c)) {
            while (m_i < m_s.size() && namePart(m_s[m_i]))
                ++m_i;
            return {Token::Kind::Name, m_s.mid(start, m_i - start), 0, start};
        }
        // Consumes the character up front, so the cases below see the following one at m_i.
        ++m_i;
        switch (c.unicode()) {
        case '(':
            return {Token::Kind::LParen, QStringLiteral("("), 0, start};
        case ')':
            return {Token::Kind::RParen, QStringLiteral(")"), 0, start};
        case ',':
            return {Token::Kind::Comma, QStringLiteral(","), 0, start};
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '&':
        case '=':
            return {Token::Kind::Op, QString(c), 0, start};
        case '<':
        case '>':
            // Takes "<=", ">=" and "<>" as one operator. After ">" only "=" is accepted, so "><"
            // becomes two tokens.
            if (m_i < m_s.size() && (m_s[m_i] == u'=' || (c == u'<' && m_s[m_i] == u'>')))
                return {Token::Kind::Op, m_s.mid(start, ++m_i - start), 0, start};
            return {Token::Kind::Op, QString(c), 0, start};
        default:
            // Steps back so that the reported position is that of the offending character.
            --m_i;
            fail(QStringLiteral("Unexpected character '%1'").arg(c));
        }
    }
    Token number(int start) {
        while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == u'.'))
            ++m_i;
        bool ok = false;
        const double n = m_s.mid(start, m_i - start).toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("Bad number"));
        return {Token::Kind::Number, {}, n, start};
    }
    Token string(int start) {
        QString t;
        ++m_i;
        while (true) {
            if (m_i >= m_s.size())
                fail(QStringLiteral("Unterminated text"));
            if (m_s[m_i] == u'"') {
                // A doubled quote stands for one quote inside the text: "a""b" yields a"b.
                if (m_i + 1 < m_s.size() && m_s[m_i + 1] == u'"') {
                    t += u'"';
                    m_i += 2;
                    continue;
                }
                ++m_i;
                return {Token::Kind::String, t, 0, start};
            }
            t += m_s[m_i++];
        }
    }
    Token bracketName(int start) {
        // Everything up to the next "]" is the name, blanks and operators included, so a name
        // cannot itself contain "]". Outer blanks are trimmed, and the token is of the same kind
        // as a plain name.
        const qsizetype close = m_s.indexOf(u']', m_i);
        if (close < 0)
            fail(QStringLiteral("Unterminated [name]"));
        const QString name = m_s.mid(m_i + 1, close - m_i - 1).trimmed();
        m_i = close + 1;
        if (name.isEmpty())
            fail(QStringLiteral("Empty [name]"));
        return {Token::Kind::Name, name, 0, start};
    }

    const QString& m_s;
    qsizetype m_i = 0;
};

// Recursive descent with one method per precedence level, each calling the next tighter one: or,
// and, not, comparison, additive, multiplicative, minus sign, primary. A new operator belongs in
// the method of its level. The token list must end with End, and no method advances past it.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}
    NodePtr parseAll() {
        NodePtr n = orExpr();
        // Tokens left after a complete expression are an error, otherwise "1 2" would quietly
        // evaluate to 1.
        if (peek().kind != Token::Kind::End)
            fail(QStringLiteral("Unexpected '%1'").arg(peek().text));
        return n;
    }

private:
    const Token& peek() const { return m_t[m_p]; }
    bool isWord(const char* w) const {
        return peek().kind == Token::Kind::Name &&
               peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char* op) const {
        return peek().kind == Token::Kind::Op && peek().text == QLatin1String(op);
    }
    [[noreturn]] void fail(const QString& what) const {
        throw ExpressionError(QStringLiteral("%1 at position %2").arg(what).arg(peek().pos + 1));
    }
    static NodePtr make(Node::Kind k, const QString& text) {
        auto n = std::make_unique<Node>();
        n->kind = k;
        n->text = text;
        return n;
    }
    static NodePtr binary(const QString& op, NodePtr a, NodePtr b) {
        NodePtr n = make(Node::Kind::Binary, op);
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }
    NodePtr orExpr() {
        NodePtr n = andExpr();
        // The loop makes operators of equal rank group from the left, here and in the levels
        // below: 10 - 3 - 2 becomes (10 - 3) - 2, which is 5.
        while (isWord("or")) {
            ++m_p;
            n = binary(QStringLiteral("or"), std::move(n), andExpr());
        }
        return n;
    }
    NodePtr andExpr() {
        NodePtr n = notExpr();
        while (isWord("and")) {
            ++m_p;
            n = binary(QStringLiteral("and"), std::move(n), notExpr());
        }
        return n;
    }
    // Sits above comparison, so "not a = b" negates the whole comparison. The recursion allows
    // "not not a".
    NodePtr notExpr() {
        if (isWord("not")) {
            ++m_p;
            NodePtr n = make(Node::Kind::Unary, QStringLiteral("not"));
            n->args.push_back(notExpr());
            return n;
        }
        return comparison();
    }
    NodePtr comparison() {
        NodePtr n = additive();
        // Takes at most one comparison. In "a = b = c" the second "=" remains and parseAll refuses
        // it, unless brackets group the parts.
        for (const char* op : {"=", "<>", "<", ">", "<=", ">="}) {
            if (isOp(op)) {
                ++m_p;
                return binary(QLatin1String(op), std::move(n), additive());
            }
        }
        return n;
    }
    NodePtr additive() {
        NodePtr n = multiplicative();
        // "&" shares the rank of "+" and "-", so "a" & 1 + 2 groups as ("a" & 1) + 2 and gives a
        // joined text, not a sum.
        while (isOp("+") || isOp("-") || isOp("&")) {
            const QString op = m_t[m_p++].text;
            n = binary(op, std::move(n), multiplicative());
        }
        return n;
    }
    NodePtr multiplicative() {
        NodePtr n = unary();
        while (isOp("*") || isOp("/") || isOp("%")) {
            const QString op = m_t[m_p++].text;
            n = binary(op, std::move(n), unary());
        }
        return n;
    }
    NodePtr unary() {
        // Binds tighter than "*": -2 * 3 is (-2) * 3. Since the right operand of "*" is also read
        // by unary(), 2 * -3 needs no brackets.
        if (isOp("-")) {
            ++m_p;
            NodePtr n = make(Node::Kind::Unary, QStringLiteral("-"));
            n->args.push_back(unary());
            return n;
        }
        return primary();
    }
    NodePtr primary() {
        // A copy, since the cases below move on before they use the token's contents.
        const Token t = peek();
        switch (t.kind) {
        case Token::Kind::Number: {
            ++m_p;
            NodePtr n = make(Node::Kind::Literal, {});
            n->literal = Value::ofNumber(t.number);
            return n;
        }
        case Token::Kind::String: {
            ++m_p;
            NodePtr n = make(Node::Kind::Literal, {});
            n->literal = Value::ofText(t.text);
            return n;
        }
        case Token::Kind::LParen: {
            // Brackets restart at the loosest level, so any expression may stand inside them.
            ++m_p;
            NodePtr n = orExpr();
            expect(Token::Kind::RParen, ")");
            return n;
        }
        case Token::Kind::Name:
            return nameOrCall();
        default:
            fail(t.kind == Token::Kind::End ? QStringLiteral("Unexpected end")
                                            : QStringLiteral("Unexpected '%1'").arg(t.text));
        }
    }
    NodePtr nameOrCall() {
        const Token t = m_t[m_p++];
        if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            NodePtr n = make(Node::Kind::Literal, {});
            // Only "true" and "false" arrive here, in any case, and the length of four tells them
            // apart.
            n->literal = Value::ofBool(t.text.size() == 4);
            return n;
        }
        // A name is a call only when "(" follows. A plain name keeps its spelling for the lookup,
        // while a function name is lowered because the evaluator and the table compare in lower
        // case.
        if (peek().kind != Token::Kind::LParen)
            return make(Node::Kind::Name, t.text);
        ++m_p;
        NodePtr n = make(Node::Kind::Call, t.text.toLower());
        // Allows an empty argument list, as in Today(). The number of arguments is not judged here
        // but by check() and during evaluation.
        if (peek().kind != Token::Kind::RParen) {
            n->args.push_back(orExpr());
            while (peek().kind == Token::Kind::Comma) {
                ++m_p;
                n->args.push_back(orExpr());
            }
        }
        expect(Token::Kind::RParen, ")");
        return n;
    }
    void expect(Token::Kind k, const char* what) {
        if (peek().kind != k)
            fail(QStringLiteral("Expected '%1'").arg(QLatin1String(what)));
        ++m_p;
    }

    std::vector<Token> m_t;
    size_t m_p = 0;
};

// Computes a tree recursively for one scope. The scope is held by reference and must outlive the
// evaluator; its locale is fetched once and used for every conversion between text and number.
class Evaluator {
public:
    explicit Evaluator(const Scope& scope) : m_scope(scope), m_locale(scope.locale()) {}

    Value eval(const Node& n) const {
        switch (n.kind) {
        case Node::Kind::Literal:
            return n.literal;
        case Node::Kind::Name: {
            std::optional<Value> v = m_scope.lookup(n.text);
            // An undefined name is reported to the scope but does not stop the evaluation: the
            // expression goes on with null.
            if (!v) {
                m_scope.undefined(n.text);
                return Value::null();
            }
            return *v;
        }
        case Node::Kind::Unary: {
            const Value a = eval(*n.args[0]);
            if (n.text == QLatin1String("not"))
                return Value::ofBool(!a.truthy());
            return Value::ofNumber(-num(a));
        }
        case Node::Kind::Binary:
            return binary(n);
        case Node::Kind::Call:
            return call(n);
        }
        return {};
    }

private:
    // Converts an operand for arithmetic. Text is accepted if it reads as a number in the scope's
    // locale; otherwise the whole evaluation ends with an error.
    double num(const Value& v) const {
        double d = 0.0;
        if (!v.toNumber(&d, m_locale))
            throw ExpressionError(QStringLiteral("'%1' is not a number").arg(v.text));
        return d;
    }
    QString text(const Value& v) const { return v.toText(m_locale); }

    Value binary(const Node& n) const {
        const QString& op = n.text;
        // "and" and "or" are handled before the operands are evaluated below, so the right side
        // runs only if the left has not decided. In "x <> 0 and 10 / x > 1" a zero x therefore
        // causes no division error.
        if (op == QLatin1String("and"))
            return Value::ofBool(eval(*n.args[0]).truthy() && eval(*n.args[1]).truthy());
        if (op == QLatin1String("or"))
            return Value::ofBool(eval(*n.args[0]).truthy() || eval(*n.args[1]).truthy());
        const Value a = eval(*n.args[0]);
        const Value b = eval(*n.args[1]);
        // "+" joins as soon as one side is text: "5" + "3" is "53", whereas Val("5") + 3 is 8. "&"
        // joins whatever the types.
        if (op == QLatin1String("&") ||
            (op == QLatin1String("+") && (a.type == Value::Type::Text || b.type == Value::Type::Text)))
            return Value::ofText(text(a) + text(b));
        // The first character is enough to recognise a comparison, since the operators made by the
        // parser that begin with "=", "<" or ">" are all comparisons.
        if (op.size() <= 2 && QStringLiteral("=<>").contains(op[0]))
            return Value::ofBool(compare(op, a, b));
        const double x = num(a);
        const double y = num(b);
        // A date on the left plus a number of days stays a date. With the date on the right the
        // result is a plain number, and "-" always gives a number, so two dates subtracted give
        // the days between them.
        if (op == QLatin1String("+"))
            return a.type == Value::Type::Date ? Value::ofDate(x + y) : Value::ofNumber(x + y);
        if (op == QLatin1String("-"))
            return Value::ofNumber(x - y);
        if (op == QLatin1String("*"))
            return Value::ofNumber(x * y);
        // Only "/" and "%" get this far, and both need a divisor other than zero.
        if (y == 0.0)
            throw ExpressionError(QStringLiteral("Division by zero"));
        // fmod keeps the sign of the dividend: -7 % 3 is -1.
        return Value::ofNumber(op == QLatin1String("/") ? x / y : std::fmod(x, y));
    }
    bool compare(const QString& op, const Value& a, const Value& b) const {
        int c = 0;
        double x = 0.0;
        double y = 0.0;
        // Compares as numbers only if at least one side is numeric and both convert; otherwise as
        // text, case-sensitively. Two texts "10" and "9" thus compare by character and "10" comes
        // first, while the text "10" against the number 9 is greater.
        if ((a.isNumeric() || b.isNumeric()) && a.toNumber(&x, m_locale) && b.toNumber(&y, m_locale))
            c = x < y ? -1 : (x > y ? 1 : 0);
        else
            c = QString::compare(text(a), text(b));
        if (op == QLatin1String("="))
            return c == 0;
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<"))
            return c < 0;
        if (op == QLatin1String(">"))
            return c > 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    // Must run before a function touches its arguments, because arg() indexes the list without a
    // check.
    void arity(const Node& n, int min, int max) const {
        const int c = int(n.args.size());
        if (c < min || c > max)
            throw ExpressionError(
                QStringLiteral("%1() takes %2 to %3 arguments").arg(n.text).arg(min).arg(max));
    }
    // Evaluates the argument anew on each call; nothing is cached, so an argument not asked for is
    // not computed.
    Value arg(const Node& n, size_t i) const { return eval(*n.args[i]); }

    // A date from a day number, a date value or an eight-digit yyyymmdd text.
    QDate date(const Value& v) const {
        // Only the first eight characters count, so a time following the date is ignored:
        // "20240131 1200" is 31 January 2024.
        if (v.type == Value::Type::Text) {
            const QDate d = QDate::fromString(v.text.trimmed().left(8), QStringLiteral("yyyyMMdd"));
            if (!d.isValid())
                throw ExpressionError(QStringLiteral("'%1' is not a date").arg(v.text));
            return d;
        }
        return dateOfDayNumber(num(v));
    }

    Value call(const Node& n) const {
        const QString& f = n.text;
        if (f == QLatin1String("if")) {
            arity(n, 3, 3);
            // Only the chosen branch is evaluated, so If(x = 0, 0, 10 / x) does not divide by
            // zero.
            return arg(n, 0).truthy() ? arg(n, 1) : arg(n, 2);
        }
        if (f == QLatin1String("round")) {
            arity(n, 1, 2);
            const int d = n.args.size() > 1 ? int(num(arg(n, 1))) : 0;
            // Shifts the wanted digit to the units place and back. Negative places work too:
            // Round(1234, -2) goes 12.34, 12, 1200. Halves round away from zero, so Round(-2.5) is
            // -3.
            const double p = std::pow(10.0, d);
            return Value::ofNumber(std::round(num(arg(n, 0)) * p) / p);
        }
        if (f == QLatin1String("formatnumber") || f == QLatin1String("str")) {
            arity(n, 1, 2);
            const int d = n.args.size() > 1 ? int(num(arg(n, 1))) : 0;
            QLocale l = m_locale;
            // Str differs from FormatNumber only in leaving out the group separators. With a usual
            // German locale and two places, 1234.5 gives "1234,50" here and "1.234,50" there. The
            // places are held between 0 and 10.
            if (f == QLatin1String("str"))
                l.setNumberOptions(QLocale::OmitGroupSeparator);
            return Value::ofText(l.toString(num(arg(n, 0)), 'f', qBound(0, d, 10)));
        }
        if (f == QLatin1String("formatdate")) {
            arity(n, 1, 2);
            const Value v = arg(n, 0);
            // A missing or blank date prints as nothing. This has to come before date(), which
            // throws for blank text.
            if (v.isNull() || (v.type == Value::Type::Text && v.text.trimmed().isEmpty()))
                return Value::ofText({});
            const QDate d = date(v);
            return Value::ofText(n.args.size() > 1 ? m_locale.toString(d, text(arg(n, 1)))
                                                   : m_locale.toString(d, QLocale::ShortFormat));
        }
        if (f == QLatin1String("formattime")) {
            arity(n, 1, 1);
            // Padding restores leading zeros: "93005" becomes "093005" and then "09:30:05".
            // Characters after the sixth are dropped, and blank text gives "00:00:00".
            const QString t = text(arg(n, 0)).trimmed().rightJustified(6, u'0');
            return Value::ofText(t.left(2) + u':' + t.mid(2, 2) + u':' + t.mid(4, 2));
        }
        if (f == QLatin1String("date8")) {
            arity(n, 1, 1);
            return Value::ofDate(dayNumber(date(arg(n, 0))));
        }
        if (f == QLatin1String("today")) {
            arity(n, 0, 0);
            return Value::ofDate(dayNumber(QDate::currentDate()));
        }
        if (f == QLatin1String("val")) {
            arity(n, 1, 1);
            return Value::ofNumber(num(arg(n, 0)));
        }
        if (f == QLatin1String("page")) {
            arity(n, 0, 0);
            return Value::ofNumber(m_scope.pageNumber());
        }
        if (f == QLatin1String("count")) {
            arity(n, 0, 0);
            return Value::ofNumber(double(m_scope.rowCount()));
        }
        if (f == QLatin1String("pages")) {
            arity(n, 0, 0);
            // The total is not known while pages are laid out, so this yields the placeholder as
            // text. It can be joined to other text but not used in arithmetic.
            return Value::ofText(QString(PageCountMark));
        }
        // Names not handled above fall through to the text functions, where an unknown one ends in
        // an error.
        return textFunction(n);
    }
    Value textFunction(const Node& n) const {
        const QString& f = n.text;
        if (f == QLatin1String("left") || f == QLatin1String("right")) {
            arity(n, 2, 2);
            const QString s = text(arg(n, 0));
            // A negative length counts as 0, because QString::left and right would return the
            // whole string for it.
            const int c = qMax(0, int(num(arg(n, 1))));
            return Value::ofText(f == QLatin1String("left") ? s.left(c) : s.right(c));
        }
        arity(n, 1, 1);
        const Value v = arg(n, 0);
        if (f == QLatin1String("upper"))
            return Value::ofText(text(v).toUpper());
        if (f == QLatin1String("lower"))
            return Value::ofText(text(v).toLower());
        if (f == QLatin1String("trim"))
            return Value::ofText(text(v).trimmed());
        if (f == QLatin1String("len"))
            return Value::ofNumber(text(v).size());
        // Text of blanks only counts as empty.
        if (f == QLatin1String("empty"))
            return Value::ofBool(text(v).trimmed().isEmpty());
        throw ExpressionError(QStringLiteral("Unknown function %1()").arg(f));
    }

    const Scope& m_scope;
    QLocale m_locale;
};

// The functions with their smallest and largest number of arguments, as the evaluator takes them.
struct FunctionArity {
    const char* name;
    int min, max;
};
constexpr FunctionArity Functions[] = {
    {"if", 3, 3},         {"round", 1, 2}, {"formatnumber", 1, 2}, {"str", 1, 2},   {"formatdate", 1, 2},
    {"formattime", 1, 1}, {"date8", 1, 1}, {"today", 0, 0},        {"val", 1, 1},   {"page", 0, 0},
    {"pages", 0, 0},      {"left", 2, 2},  {"right", 2, 2},        {"upper", 1, 1}, {"lower", 1, 1},
    {"trim", 1, 1},       {"len", 1, 1},   {"empty", 1, 1},        {"count", 0, 0}};

// Visits the whole tree, including branches that If would skip. A call is tested before its
// arguments, so the outer fault is reported first.
void checkCalls(const Node& n) {
    if (n.kind == Node::Kind::Call) {
        const auto* f = std::find_if(std::begin(Functions), std::end(Functions),
                                     [&](const FunctionArity& a) { return n.text == QLatin1String(a.name); });
        if (f == std::end(Functions))
            throw ExpressionError(QStringLiteral("Unknown function %1()").arg(n.text));
        const int c = int(n.args.size());
        if (c < f->min || c > f->max)
            throw ExpressionError(
                QStringLiteral("%1() takes %2 to %3 arguments").arg(n.text).arg(f->min).arg(f->max));
    }
    for (const NodePtr& a : n.args)
        checkCalls(*a);
}

// Gathers names as they were written, each spelling once. Function names are not among them, since
// they sit in Call nodes.
void collectNames(const Node& n, QSet<QString>& out) {
    if (n.kind == Node::Kind::Name)
        out.insert(n.text);
    for (const NodePtr& a : n.args)
        collectNames(*a, out);
}

} // namespace

// These members are defined here because the header only declares Node, and unique_ptr needs the
// complete type to destroy one.
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression Expression::parse(const QString& text) {
    Expression e;
    // Blank text is not an error: the root stays null, isEmpty() holds, evaluation gives null and
    // names() is empty.
    if (text.trimmed().isEmpty())
        return e;
    Lexer lexer(text);
    Parser parser(lexer.run());
    e.m_root = parser.parseAll();
    return e;
}

Value Expression::evaluate(const Scope& scope) const {
    if (!m_root)
        return Value::null();
    return Evaluator(scope).eval(*m_root);
}

void Expression::check() const {
    if (m_root)
        checkCalls(*m_root);
}

// Works on the tree alone, so it needs no scope and also lists names in branches that an
// evaluation might not reach.
QSet<QString> Expression::names() const {
    QSet<QString> out;
    if (m_root)
        collectNames(*m_root, out);
    return out;
}

} // namespace kvt::report
