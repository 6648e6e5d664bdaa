// The shipped catalogue itself: complete in five languages, translations shaped like the German,
// and a row for every key that the program's code asks for.
#include "TestSupport.h"
#include "masterdata/MasterTables.h"
#include "texts/Catalogue.h"
#include "texts/CatalogueSource.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

using namespace kvt;

namespace {

// Index 0 to 4 is the language number less one, the same order as CatalogueRow::texts. The names
// hold UTF-8 bytes, hence QString::fromUtf8 wherever they are used.
const char* const LanguageNames[] = {"Deutsch", "English", "Français", "Italiano", "Magyar"};

// The tests of the rows read this source table, while the tests of the keys look up in the shipped
// texte.mdb. KVT_SOURCE_DIR must name the root of the source tree.
QString sourcePath() {
    return QDir(qEnvironmentVariable("KVT_SOURCE_DIR")).filePath(QStringLiteral("src/texts/texte.tsv"));
}

QString where(const CatalogueRow& r) {
    // The three keys go in through a single arg() call, so a %1 inside a key is not taken for a
    // placeholder.
    return QStringLiteral("line %1 (%2, %3, %4)").arg(r.line).arg(r.form, r.control, r.property);
}

// Placeholders with the quotes that enclose them ('%1' stays '%1' in every language).
QStringList placeholders(const QString& text) {
    // Matches %1 and {0} alike, each with a quote on either side if there is one. "Datei '%1'
    // fehlt" gives '%1' with its quotes, so a translation that drops them differs.
    static const QRegularExpression re(QStringLiteral("['\"]?(?:%\\d+|\\{\\d+\\})['\"]?"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Sorted because word order differs between languages. Repeats stay in the list, so a
    // placeholder used twice must be used twice everywhere.
    found.sort();
    return found;
}

// The leading and trailing blanks: messages are joined to file names and numbers at these edges.
QPair<QString, QString> edges(const QString& text) {
    // \s matches line feeds too, so a message that ends in "\n\n" must end so in each translation.
    static const QRegularExpression lead(QStringLiteral("^\\s*")), trail(QStringLiteral("\\s*$"));
    return {lead.match(text).captured(), trail.match(text).captured()};
}

// The closing mark of a sentence or of a text that a path or number follows (. : ? !).
QChar closingMark(const QString& text) {
    // Blanks at the end are left to edges(). A text without a mark gives a null QChar, so two such
    // texts compare equal.
    const QString t = text.trimmed();
    if (t.isEmpty() || !QStringLiteral(".:?!").contains(t.back()))
        return QChar();
    return t.back();
}

struct Call {
    QString file;
    int line;
    QString form, control, property;
};

// One C++ string literal in the forms the code uses; nullopt for anything else (a variable, a number).
std::optional<QString> literal(const QString& argument) {
    // Group 1 holds the text of a wrapped literal such as QStringLiteral("x"), group 2 that of a
    // bare one such as u"x"_s. The pattern is anchored at both ends, so "a" + b or two adjacent
    // literals do not match.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromUtf8|QString::"
                       "fromLatin1|QString)\\s*\\(\\s*u?8?\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)|u?8?\"((?:[^"
                       "\"\\\\]|\\\\.)*)\"(?:_s|_qs|_L1)?)\\s*$"));
    const QRegularExpressionMatch m = re.match(argument);
    if (!m.hasMatch())
        return std::nullopt;
    // A group that took no part in the match is null, which tells the two forms apart.
    QString s = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
    // Escaped quotes and backslashes are undone; other escapes such as \n stay as two characters.
    s.replace(QStringLiteral("\\\""), QStringLiteral("\""))
        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return s;
}

// The arguments of the call whose opening parenthesis is at `open`, split at top-level commas.
QStringList arguments(const QString& code, qsizetype open) {
    QStringList args;
    QString current;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open + 1; i < code.size(); ++i) {
        const QChar c = code[i];
        if (inString) {
            current += c;
            // The character after a backslash is copied along with it, so \" does not end the
            // string.
            if (c == QLatin1Char('\\') && i + 1 < code.size())
                current += code[++i];
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        else if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
            // Depth 0 is the inside of the call itself, so a closing bracket there ends the call.
            // Deeper down it closes a nested bracket and the depth drops by one.
            if (depth-- == 0) {
                args << current;
                return args;
            }
        } else if (c == QLatin1Char(',') && depth == 0) {
            args << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The call is not closed before the end of the text. The empty list makes catalogueCalls()
    // pass over it.
    return {};
}

// Every catalogue call in the source tree: textlesen, fehlertextlesen, catalogue::lookup, the rows
// named in notices (CatalogueKey{...}) and the
// windows' own wrappers (any function whose name ends in "text"/"Text" and that is handed three
// string literals or named string constants of the same file). Calls with a computed argument are
// skipped and listed in `skipped`.
QList<Call> catalogueCalls(QStringList& skipped) {
    // The match ends on the opening bracket, so capturedEnd() - 1 is the position that arguments()
    // needs. Names such as setText match too and drop out later, unless they are handed three
    // resolvable strings.
    static const QRegularExpression callRe(
        QStringLiteral("\\b(\\w*textlesen|lookup|\\w*[Tt]ext|CatalogueKey)\\s*[({]"));
    QList<Call> calls;
    const QString root = qEnvironmentVariable("KVT_SOURCE_DIR");
    for (const QString& top : {QStringLiteral("src"), QStringLiteral("tools")}) {
        QDirIterator it(QDir(root).filePath(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString code = QString::fromUtf8(f.readAll());
            const QString file = QDir(root).relativeFilePath(path);
            // Windows name their form once (const QString Form = QStringLiteral("frmeinst");) and
            // hand the constant to their text calls.
            static const QRegularExpression constRe(
                QStringLiteral("\\bconst\\s+QString\\s+(\\w+)\\s*=\\s*([^;]*);"));
            // Filled anew for each file, so a constant named Form in one window does not leak into
            // another.
            QHash<QString, QString> constants;
            for (auto c = constRe.globalMatch(code); c.hasNext();) {
                const QRegularExpressionMatch cm = c.next();
                // A constant with a computed value is left out, and a call that uses it then
                // counts as unresolved. If a name is defined twice in a file, the later value
                // wins.
                if (const auto value = literal(cm.captured(2)))
                    constants.insert(cm.captured(1), *value);
            }
            // Turns an argument into its text: first as a literal, then as the name of a constant
            // of this file. Anything else gives no value.
            auto resolve = [&](const QString& argument) -> std::optional<QString> {
                if (const auto value = literal(argument))
                    return value;
                if (const auto it = constants.constFind(argument.trimmed()); it != constants.constEnd())
                    return *it;
                return std::nullopt;
            };
            for (auto m = callRe.globalMatch(code); m.hasNext();) {
                const QRegularExpressionMatch match = m.next();
                const QString name = match.captured(1);
                // Unresolved calls are reported for these names alone. For the looser name
                // patterns an unresolved argument may just mean that the function has nothing to
                // do with the catalogue.
                const bool lookupFunction =
                    name.endsWith(QLatin1String("textlesen")) || name == QLatin1String("lookup");
                const QStringList args = arguments(code, match.capturedEnd() - 1);
                if (args.size() < 3)
                    continue;
                const auto form = resolve(args[0]), control = resolve(args[1]), property = resolve(args[2]);
                const int line = int(code.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
                if (form && control && property) {
                    calls.append({file, line, *form, *control, *property});
                } else if (lookupFunction && !args[0].contains(QLatin1String("const QString"))) {
                    // A first argument that contains "const QString" is a parameter of a
                    // declaration, not a call, and is not reported.
                    skipped << QStringLiteral("%1:%2").arg(file).arg(line);
                }
            }
        }
    }
    return calls;
}

} // namespace

class TestCatalogueContent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyRow_hasAllFiveLanguages();
    void translations_keepPlaceholdersLinesAndEdges();
    void keyTriples_areUnique();
    void everyKeyTheCodeAsks_hasTextsInTheShippedCatalogue();
    void scanner_findsLiteralCallsAndSkipsComputedOnes();
    void everyMasterDataKey_hasTextsInTheShippedCatalogue();

private:
    QList<CatalogueRow> m_rows;
};

// If a check fails here, Qt Test does not run the test functions, so they can rely on m_rows being
// filled.
void TestCatalogueContent::initTestCase() {
    QString error;
    QVERIFY2(readCatalogueSource(sourcePath(), m_rows, error), qPrintable(error));
    QVERIFY(!m_rows.isEmpty());
    qInfo("The catalogue holds %d key triples.", int(m_rows.size()));
}

void TestCatalogueContent::everyRow_hasAllFiveLanguages() {
    QStringList missing;
    // Gaps are collected and reported together at the end, so one run shows the whole list. A text
    // made of blanks counts as missing.
    for (const CatalogueRow& r : std::as_const(m_rows))
        for (int i = 0; i < 5; ++i)
            if (r.texts[size_t(i)].trimmed().isEmpty())
                missing << where(r) + QStringLiteral(": ") + QString::fromUtf8(LanguageNames[i]);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void TestCatalogueContent::translations_keepPlaceholdersLinesAndEdges() {
    QStringList faults;
    for (const CatalogueRow& r : std::as_const(m_rows)) {
        const QString& de = r.texts[0];
        // The German text at index 0 is the pattern, so the comparison starts at 1.
        for (int i = 1; i < 5; ++i) {
            const QString& t = r.texts[size_t(i)];
            const QString who = where(r) + QStringLiteral(" ") + QString::fromUtf8(LanguageNames[i]);
            if (placeholders(t) != placeholders(de))
                faults << who + QStringLiteral(": placeholders ") + placeholders(t).join(QLatin1Char(' '));
            if (t.count(QLatin1Char('\n')) != de.count(QLatin1Char('\n')))
                faults << who + QStringLiteral(": line feeds");
            if (edges(t) != edges(de))
                faults << who + QStringLiteral(": leading or trailing blanks");
            // "Löschen?" against "Delete" is a fault: '?' on one side, no mark on the other.
            if (closingMark(t) != closingMark(de))
                faults << who + QStringLiteral(": closing mark");
            // One access key in a caption, as in the German, so the Alt key still works.
            if (de.contains(QLatin1Char('&')) != t.contains(QLatin1Char('&')))
                faults << who + QStringLiteral(": access key");
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestCatalogueContent::keyTriples_areUnique() {
    QHash<QString, int> seen;
    QStringList duplicates;
    for (const CatalogueRow& r : std::as_const(m_rows)) {
        // Folded with the catalogue's own function, so rows that differ just in what it folds
        // count as the same key. The tab keeps "ab" + "c" apart from "a" + "bc".
        const QString key = catalogue::foldKey(r.form) + QLatin1Char('\t') + catalogue::foldKey(r.control) +
                            QLatin1Char('\t') + catalogue::foldKey(r.property);
        if (seen.contains(key))
            duplicates << where(r) + QStringLiteral(" repeats line %1").arg(seen[key]);
        seen.insert(key, r.line);
    }
    QVERIFY2(duplicates.isEmpty(), qPrintable(duplicates.join(QLatin1Char('\n'))));
}

void TestCatalogueContent::everyKeyTheCodeAsks_hasTextsInTheShippedCatalogue() {
    QStringList skipped;
    const QList<Call> calls = catalogueCalls(skipped);
    // With no calls found, for instance because KVT_SOURCE_DIR names the wrong directory, the loop
    // below would have nothing to check and the test would pass.
    QVERIFY(!calls.isEmpty());
    qInfo("%d catalogue calls with literal keys checked; computed keys skipped at: %s", int(calls.size()),
          qPrintable(skipped.join(QLatin1String(", "))));
    catalogue::setPath(QDir(test::shippedDir()).filePath(QStringLiteral("texte.mdb")));
    QStringList missing;
    for (const Call& c : calls) {
        for (int language = 1; language <= catalogue::LanguageCount; ++language) {
            catalogue::setLanguage(language);
            // A missing row and an empty text count alike as a gap.
            if (catalogue::lookup(c.form, c.control, c.property).value_or(QString()).isEmpty())
                missing << QStringLiteral("%1:%2 (%3, %4, %5) %6")
                               .arg(c.file)
                               .arg(c.line)
                               .arg(c.form, c.control, c.property,
                                    QString::fromUtf8(LanguageNames[language - 1]));
        }
    }
    // QVERIFY2 leaves the function when it fails, so the global path and language are reset before
    // it.
    catalogue::setPath(QString());
    catalogue::setLanguage(1);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void TestCatalogueContent::scanner_findsLiteralCallsAndSkipsComputedOnes() {
    // The first call runs over two lines, the second has a comma inside a string and nested calls
    // after its keys, and the third has a computed key.
    const QString code = QStringLiteral(
        "a = textlesen(QStringLiteral(\"haupt\"), QStringLiteral(\"löschen\"),\n    "
        "QStringLiteral(\"frage\"));\n"
        "b = fehlertextlesen(QStringLiteral(\"global\"), u\"x, y\"_s, \"fehler\", e.code(), e.what());\n"
        "c = textlesen(QStringLiteral(\"Allgemein\"), QStringLiteral(\"Monat\"), QString::number(m));\n");
    QList<QStringList> found;
    // Calls are found with a simpler pattern of its own, so this test covers arguments() and
    // literal(), not the file search or the constants in catalogueCalls().
    static const QRegularExpression callRe(QStringLiteral("\\b(\\w*textlesen)\\s*\\("));
    for (auto m = callRe.globalMatch(code); m.hasNext();) {
        const QRegularExpressionMatch match = m.next();
        const QStringList args = arguments(code, match.capturedEnd() - 1);
        QStringList keys;
        // value(i) gives an empty string when there are fewer than three arguments. That is no
        // literal, so it becomes "?" just like a computed key such as QString::number(m).
        for (int i = 0; i < 3; ++i)
            keys << literal(args.value(i)).value_or(QStringLiteral("?"));
        found << keys;
    }
    QCOMPARE(found,
             (QList<QStringList>{
                 {"haupt", "löschen", "frage"}, {"global", "x, y", "fehler"}, {"Allgemein", "Monat", "?"}}));
}

// The master-data window takes its keys from the tables' descriptions, out of reach of the scanner.
void TestCatalogueContent::everyMasterDataKey_hasTextsInTheShippedCatalogue() {
    const QList<masterdata::TextKey> keys = masterdata::catalogueKeys();
    // A lower bound, so that a list of descriptions that comes back empty or badly cut short fails
    // here and does not pass with little checked.
    QVERIFY(keys.size() > 80);
    catalogue::setPath(QDir(test::shippedDir()).filePath(QStringLiteral("texte.mdb")));
    QStringList missing;
    for (const masterdata::TextKey& k : keys)
        for (int language = 1; language <= catalogue::LanguageCount; ++language) {
            catalogue::setLanguage(language);
            // The keys carry no form of their own; they all belong to masterdata::Form.
            if (catalogue::lookup(masterdata::Form, k.control, k.property).value_or(QString()).isEmpty())
                missing << QStringLiteral("(stamm, %1, %2) %3")
                               .arg(k.control, k.property, QString::fromUtf8(LanguageNames[language - 1]));
        }
    catalogue::setPath(QString());
    catalogue::setLanguage(1);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCatalogueContent)
#include "tst_cataloguecontent.moc"
