/*
 * Exercises a report engine through its public calls: evaluating expressions, checking sort
 * clauses, reading and writing project files, placing labels, encoding barcodes and laying out
 * paged lists. Expressions read their names from an in-memory scope, and finished pages are read
 * back as plain lists of texts. The list tests follow one protocol: open a page, put a row's
 * values in the scope, print it, open a new page and repeat the call whenever -998 comes back,
 * then end the table and finish. The chosen catalogue language is shared by all tests and decides
 * how numbers and dates look.
 */
#include "reports/engine/Barcode.h"
#include "reports/engine/Expression.h"
#include "reports/engine/ListLayout.h"
#include "reports/engine/Project.h"
#include "reports/engine/SortExpression.h"
#include "texts/Catalogue.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kvt;
using namespace kvt::report;

namespace {

// Scope backed by a hash, so a test decides exactly which names exist. Tests change the values
// between rows, and a layout built on the scope picks up the new ones.
class MapScope : public Scope {
public:
    QHash<QString, Value> values;
    // Mutable because undefined() is const in the Scope interface, yet the tests need a record of
    // the names that were asked for in vain.
    mutable QStringList missing;
    int page = 1;
    // An absent name gives nullopt, which is different from a name that is present with an empty
    // value.
    std::optional<Value> lookup(const QString& name) const override {
        auto it = values.constFind(name);
        return it == values.constEnd() ? std::nullopt : std::optional<Value>(*it);
    }
    int pageNumber() const override { return page; }
    void undefined(const QString& name) const override { missing << name; }
};

// Collects the texts of every page of a layout.
struct PageTexts {
    PageStore store;
    // Returns the texts in the order the layout stored them, so first() and last() can stand for
    // the table header and the page footer. The page count mark is replaced with the store's
    // current count, so call this only after the layout has finished; earlier, the total would be
    // too small.
    QStringList page(int i) const {
        QStringList out;
        for (const Primitive& p : store.page(i).items)
            if (p.kind == Primitive::Kind::Text)
                out << withPageCount(p.text, store.count());
        return out;
    }
};

// The defaults make a plain column without sum; format and scope matter mainly for columns that
// aggregate.
Column column(const QString& title, const QString& expr, const QString& format = {},
              Aggregate agg = Aggregate::None, SumScope scope = SumScope::Table) {
    Column c;
    c.title = title;
    c.expression = expr;
    c.format = format;
    c.aggregate = agg;
    c.scope = scope;
    return c;
}

// A page with room for a known number of rows: 9 pt rows are 4.127 mm high.
ListProject smallPages(double heightMm) {
    ListProject p;
    // The margins take 20 mm in all, so a height of 60 leaves 40 mm for header, rows, sum line and
    // page footer.
    p.page.heightMm = heightMm;
    p.page.marginTop = p.page.marginBottom = 10;
    // The footer is itself an expression, evaluated by the engine, which is why its fixed words
    // are quoted inside the string.
    p.pageFooter = {{QStringLiteral("\"Seite \" & Page() & \" von \" & Pages()"), Align::Right, {}}};
    TableSection t;
    t.table = QStringLiteral("Übernahmen");
    // The second column is summed over the table, so each table made here ends with a sum line
    // that needs room of its own.
    t.columns = {column(QStringLiteral("Nr"), QStringLiteral("Übernahmen.Nummer")),
                 column(QStringLiteral("Gewicht"), QStringLiteral("Übernahmen.Gewicht"), QStringLiteral("N0"),
                        Aggregate::Sum, SumScope::Table)};
    p.tables = {t};
    return p;
}

} // namespace

// Qt Test runs the private slots one after another. A slot ending in _data only fills the table
// for the slot of the same name, which then runs once per row and fetches its columns by name.
class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    // Runs before the other slots. The expected texts with decimal commas and German month names
    // depend on this language, so a test that switches it has to switch it back.
    void initTestCase() { catalogue::setLanguage(1); }

    void expression_data() {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        QTest::newRow("arithmetic precedence") << "1 + 2 * 3"
                                               << "7";
        QTest::newRow("parentheses") << "(1 + 2) * 3"
                                     << "9";
        // The minus binds to the field before the addition: -1234.5 + 1 = -1233.5. Plain output
        // uses the decimal comma but no thousands separator.
        QTest::newRow("unary minus") << "-Gewicht + 1"
                                     << "-1233,5";
        QTest::newRow("text joining with &") << "Name & \" (\" & Nummer & \")\""
                                             << "Huber (17)";
        // With a text on the left, + joins instead of adding, even though Nummer is a numeric
        // field.
        QTest::newRow("text joining with +") << "\"Nr. \" + Nummer"
                                             << "Nr. 17";
        QTest::newRow("comparison true") << "If(Gewicht > 1000, \"viel\", \"wenig\")"
                                         << "viel";
        QTest::newRow("comparison of texts") << "If(Name = \"Huber\", 1, 0)"
                                             << "1";
        // Nummer is 17, so the negated part is false; 1234.5 >= 1234.5 is true at the exact
        // boundary and carries the result.
        QTest::newRow("and or not") << "If(not (Nummer = 17) or Gewicht >= 1234.5 and true, \"ja\", \"nein\")"
                                    << "ja";
        // The half has to round up, although 2.345 has no exact binary form and scaling it by 100
        // can land just below 234.5.
        QTest::newRow("round") << "Round(2.345, 2)"
                               << "2,35";
        QTest::newRow("german number format") << "FormatNumber(Gewicht, 2)"
                                              << "1.234,50";
        // Without a pattern the date comes out with a two-digit year; the next row asks for four
        // digits explicitly.
        QTest::newRow("date from yyyymmdd") << "FormatDate(Übernahmen.DatumBeginn)"
                                            << "05.03.24";
        QTest::newRow("date with pattern") << "FormatDate(Übernahmen.DatumBeginn, \"dd.MM.yyyy\")"
                                           << "05.03.2024";
        // Datum is held as the day number 45356 rather than as yyyymmdd text, so this covers the
        // second way a date can arrive.
        QTest::newRow("date value") << "FormatDate(Datum, \"d. MMMM yyyy\")"
                                    << "5. März 2024";
        // Five digits: the hour has lost its leading zero, and 80500 must be read as 08:05:00, not
        // as 80 hours.
        QTest::newRow("time") << "FormatTime(\"80500\")"
                              << "08:05:00";
        // The dots, the @ and the colon all belong to one name, which is looked up in the scope as
        // a single key.
        QTest::newRow("relation name") << "Übernahmen.Adresse@Adressen.LNummer:Name"
                                       << "Huber";
        // The brackets only delimit the name; the scope is asked for Name_Einstellungen without
        // them.
        QTest::newRow("bracketed name") << "[Name_Einstellungen]"
                                        << "Station Nord";
        QTest::newRow("escaped quote") << "\"a\"\"b\""
                                       << "a\"b";
        QTest::newRow("boolean field") << "Aktiv"
                                       << ".T.";
        // Left gives Hub, Upper makes it HUB, and the length 5 is turned into text by the join.
        QTest::newRow("text functions") << "Upper(Left(Name, 3)) & Len(Name)"
                                        << "HUB5";
        // An undefined name is not an error during evaluation; it counts as empty text and the
        // rest still prints.
        QTest::newRow("undefined prints empty") << "Fehlt & \"x\""
                                                << "x";
        // The total is unknown while pages are still being made, so Pages() yields a mark that is
        // replaced once the count is final. Page() is known at once and gives the 3 set in the
        // test.
        QTest::newRow("page count mark")
            << "Page() & \"/\" & Pages()" << QString(QStringLiteral("3/")) + PageCountMark;
    }
    void expression() {
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        MapScope s;
        s.page = 3;
        s.values = {{QStringLiteral("Gewicht"), Value::ofNumber(1234.5)},
                    {QStringLiteral("Nummer"), Value::fromContents(QStringLiteral("17"), typecode::Numeric)},
                    {QStringLiteral("Name"), Value::ofText(QStringLiteral("Huber"))},
                    {QStringLiteral("Übernahmen.DatumBeginn"), Value::ofText(QStringLiteral("20240305"))},
                    {QStringLiteral("Datum"), Value::fromContents(QStringLiteral("45356"), typecode::Date)},
                    {QStringLiteral("Aktiv"), Value::fromContents(QStringLiteral(".T."), typecode::Boolean)},
                    {QStringLiteral("Übernahmen.Adresse@Adressen.LNummer:Name"),
                     Value::ofText(QStringLiteral("Huber"))},
                    {QStringLiteral("Name_Einstellungen"), Value::ofText(QStringLiteral("Station Nord"))}};
        // Numbers are turned into text with the scope's locale, so the result depends on the
        // language set in initTestCase.
        QCOMPARE(Expression::parse(expr).evaluate(s).toText(s.locale()), expected);
    }

    void expression_followsTheChosenLanguage() {
        MapScope s;
        s.values.insert(QStringLiteral("G"), Value::ofNumber(1234.5));
        catalogue::setLanguage(2);
        const QString english = Expression::parse(QStringLiteral("FormatNumber(G, 2)")).evaluate(s).text;
        // The language goes back before the comparison because QCOMPARE leaves the function on
        // failure, and the later tests would then run with English formats.
        catalogue::setLanguage(1);
        QCOMPARE(english, QStringLiteral("1,234.50"));
    }

    void expression_errors_data() {
        QTest::addColumn<QString>("expr");
        QTest::newRow("unclosed paren") << "(1 + 2";
        QTest::newRow("dangling operator") << "1 +";
        QTest::newRow("unterminated text") << "\"abc";
        QTest::newRow("stray character") << "1 # 2";
        QTest::newRow("two values") << "1 2";
    }
    // Only parse() is called here: broken syntax has to be found without a scope, before any value
    // is known.
    void expression_errors() {
        QFETCH(QString, expr);
        QVERIFY_THROWS_EXCEPTION(ExpressionError, Expression::parse(expr));
    }

    void evaluation_errors_data() {
        QTest::addColumn<QString>("expr");
        QTest::newRow("division by zero") << "1 / 0";
        QTest::newRow("unknown function") << "Foo(1)";
        QTest::newRow("text as number") << "\"abc\" * 2";
        QTest::newRow("wrong arity") << "Round()";
        QTest::newRow("not a date") << "FormatDate(\"xx\")";
    }
    // These texts are well formed, but their functions, arguments or values are not usable. Both
    // calls stand inside the macro, so the test accepts the exception from either of them.
    void evaluation_errors() {
        QFETCH(QString, expr);
        MapScope s;
        QVERIFY_THROWS_EXCEPTION(ExpressionError, Expression::parse(expr).evaluate(s));
    }

    // Each missing name is reported once, in reading order, while the result is just empty text.
    void undefinedNames_areReported() {
        MapScope s;
        QCOMPARE(Expression::parse(QStringLiteral("A & B")).evaluate(s).text, QString());
        QCOMPARE(s.missing, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    }

    // Only listed columns and tables may reach the ORDER BY clause; any other text refuses the
    // whole expression rather than being dropped from it.
    void sortValidation_data() {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected"); // "REFUSED" when refused
        // An empty expression is accepted and gives an empty clause, which is a result of its own
        // and not a refusal.
        QTest::newRow("empty") << ""
                               << "";
        // The clause starts with a space, so it can be appended directly to a statement.
        QTest::newRow("one column") << "DatumBeginn"
                                    << " ORDER BY \"DatumBeginn\"";
        // The spelling of the column comes from the allowed list and not from the input, and
        // directions are written in capitals. A direction that was left out stays out, as in the
        // row above.
        QTest::newRow("case-insensitive, direction") << "datumbeginn asc, ZeitBeginn DESC"
                                                     << " ORDER BY \"DatumBeginn\" ASC, \"ZeitBeginn\" DESC";
        QTest::newRow("quoted") << "\"Gewicht\" DESC"
                                << " ORDER BY \"Gewicht\" DESC";
        QTest::newRow("bracketed") << "[Gewicht]"
                                   << " ORDER BY \"Gewicht\"";
        QTest::newRow("qualified") << "Übernahmen.Gewicht"
                                   << " ORDER BY \"Übernahmen\".\"Gewicht\"";
        QTest::newRow("summary column") << "SummeGewicht DESC"
                                        << " ORDER BY \"SummeGewicht\" DESC";
        QTest::newRow("unknown column") << "Passwort"
                                        << "REFUSED";
        QTest::newRow("statement after") << "Gewicht; DROP TABLE Adressen"
                                         << "REFUSED";
        QTest::newRow("comment") << "Gewicht -- x"
                                 << "REFUSED";
        QTest::newRow("subquery") << "(SELECT 1)"
                                  << "REFUSED";
        // Under SQL quoting a doubled quote stays inside the name, giving one long name that is
        // not in the list; ending the name at the first of the two would leave stray text behind
        // it. Both readings must lead to refusal.
        QTest::newRow("quote breaking out") << "\"Gewicht\"\" ; DELETE FROM Adressen --\""
                                            << "REFUSED";
        QTest::newRow("function") << "random()"
                                  << "REFUSED";
        QTest::newRow("two directions") << "Gewicht ASC DESC"
                                        << "REFUSED";
        // A gap between commas is refused, although an entirely empty expression is allowed.
        QTest::newRow("empty entry") << "Gewicht,,Nummer"
                                     << "REFUSED";
        // The qualifier is checked as well: only Übernahmen is passed as an allowed table.
        QTest::newRow("unknown table") << "Protokoll.Text"
                                       << "REFUSED";
        QTest::newRow("union") << "Gewicht UNION SELECT * FROM Einstellungen"
                               << "REFUSED";
    }
    void sortValidation() {
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        const QStringList cols{QStringLiteral("DatumBeginn"), QStringLiteral("ZeitBeginn"),
                               QStringLiteral("Gewicht"), QStringLiteral("Nummer"),
                               QStringLiteral("SummeGewicht")};
        QString why;
        const auto order = validatedOrderBy(expr, cols, {QStringLiteral("Übernahmen")}, &why);
        if (expected == QLatin1String("REFUSED")) {
            QVERIFY(!order);
            // A refusal has to come with a reason that can be shown to the user.
            QVERIFY(!why.isEmpty());
        } else {
            // Has to come before the dereference below: it leaves the test when there is no
            // clause, and reading an empty optional is undefined.
            QVERIFY2(order, qPrintable(why));
            QCOMPARE(*order, expected);
        }
    }

    // The sort line is stored with its SORT= prefix, while sortExpression() returns only what
    // follows it. That call takes just the path, so it proves the line really reached the file.
    void projectFile_roundTripsAndKeepsTheSortLine() {
        QTemporaryDir dir;
        Project p;
        p.sortLine = QStringLiteral("SORT=DatumBeginn ASC, ZeitBeginn");
        p.list = smallPages(100);
        const QString path = dir.filePath(QStringLiteral("Auswertung_Lieferungen Details.lst"));
        QString error;
        QVERIFY(projectfile::write(path, p, &error));
        const auto back = projectfile::read(path, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->list.tables.first().columns.size(), 2);
        QCOMPARE(back->list.tables.first().columns[1].aggregate, Aggregate::Sum);
        QCOMPARE(projectfile::sortExpression(path), QStringLiteral("DatumBeginn ASC, ZeitBeginn"));
    }

    // A project file has three header lines, for format and version, type and sorting, followed by
    // a JSON object. Each row breaks one of these parts.
    void projectFile_damaged_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // Contains enough line breaks to fill the header lines, so it has to be refused for what
        // the lines say, not for their number.
        QTest::newRow("foreign file") << QByteArray("PK\x03\x04 binary stuff\n\n\n");
        // The three header lines are valid here; only the JSON stops in the middle of a key.
        QTest::newRow("cut in half") << QByteArray(
            "KVT420 report project 1\nTYPE=LIST\nSORT=default\n{\"page\": {\"wid");
        QTest::newRow("newer format") << QByteArray("KVT420 report project 9\nTYPE=LIST\nSORT=default\n{}");
        QTest::newRow("unknown type") << QByteArray("KVT420 report project 1\nTYPE=CHART\nSORT=default\n{}");
        // Valid JSON, but an array where an object is needed.
        QTest::newRow("body not an object")
            << QByteArray("KVT420 report project 1\nTYPE=LIST\nSORT=default\n[1,2]");
    }
    void projectFile_damaged() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kaputt.lst"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing writes out the buffered bytes, so the reader sees the whole content.
        f.close();
        QString error;
        QVERIFY(!projectfile::read(path, &error));
        // The message has to name the file, so that a user with many reports knows which one is
        // damaged.
        QVERIFY2(error.contains(QStringLiteral("kaputt.lst")), qPrintable(error));
    }

    // Both the word default and a blank line mean no sorting of the report's own, and give an
    // empty expression.
    void projectFile_sortLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << "SORT=default"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("first five dropped, commas kept") << "SORT=Nummer DESC, Name"
                                                         << "Nummer DESC, Name";
    }
    void projectFile_sortLine() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("p.lst")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The sort line is the third line. When it is empty its line break remains, so the body
        // still begins on the fourth.
        f.write("KVT420 report project 1\nTYPE=LIST\n" + line.toUtf8() + "\n{}");
        f.close();
        QCOMPARE(projectfile::sortExpression(f.fileName()), expected);
    }

    void labelSlots_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // 3 columns x 8 rows, first label at (7, 13), pitch 66 x 34.
        QTest::newRow("across first") << 0 << 0 << 0 << 7.0 << 13.0;
        QTest::newRow("across second goes right") << 0 << 1 << 0 << 73.0 << 13.0;
        QTest::newRow("across fourth starts row 2") << 0 << 3 << 0 << 7.0 << 47.0;
        // Across, index 23 is row 23 / 3 = 7 and column 23 % 3 = 2, so x = 7 + 2 x 66 = 139 and y
        // = 13 + 7 x 34 = 251.
        QTest::newRow("across last on sheet") << 0 << 23 << 0 << 139.0 << 251.0;
        QTest::newRow("across next sheet") << 0 << 24 << 1 << 7.0 << 13.0;
        QTest::newRow("down second goes down") << 1 << 1 << 0 << 7.0 << 47.0;
        QTest::newRow("down ninth starts column 2") << 1 << 8 << 0 << 73.0 << 13.0;
        // A sheet holds 24 labels, so index 25 is the second one on sheet 1; filling down, that is
        // row 1 of column 0, at y = 13 + 34 = 47.
        QTest::newRow("down next sheet") << 1 << 25 << 1 << 7.0 << 47.0;
    }
    void labelSlots() {
        QFETCH(int, order);
        QFETCH(int, index);
        QFETCH(int, sheet);
        QFETCH(double, x);
        QFETCH(double, y);
        // The measures come from the defaults of LabelSheet, so changing those defaults changes
        // the expected positions.
        LabelSheet s;
        s.order = order ? FillOrder::Down : FillOrder::Across;
        const LabelSheet::Slot slot = s.slot(index);
        QCOMPARE(slot.sheet, sheet);
        QCOMPARE(slot.x, x);
        QCOMPARE(slot.y, y);
    }

    void labelSheet_thatDoesNotFit_isNamed() {
        LabelSheet s;
        // The default sheet must fit first; otherwise the complaint below would not show that the
        // extra row caused it.
        QVERIFY(s.fitProblem().isEmpty());
        s.rows = 9;
        QVERIFY(s.fitProblem().contains(QStringLiteral("do not fit")));
    }

    // Code set C packs two digits into one symbol, so 1000 needs only 10 and 00. With start and
    // check that is 4 x 11 modules plus 13 for the stop, 57 in all; one symbol per digit would
    // need 79.
    void code128_of1000_has57Modules() {
        const BarcodeShape shape = encodeBarcode(Symbology::Code128, QStringLiteral("1000"));
        QVERIFY2(shape.error.isEmpty(), qPrintable(shape.error));
        // symbolModules counts the symbol alone, while width also includes the quiet zones.
        QCOMPARE(shape.symbolModules, 57);
        QVERIFY(shape.width > 57); // quiet zones on both sides
        // the bars span exactly the symbol's 57 modules (start, two code C pairs, check, stop)
        double left = shape.width, right = 0;
        // The limits start at the wrong ends, so the first bar sets both. Without any bars the
        // span would be negative and the comparison would fail.
        for (const QRectF& r : shape.bars) {
            left = qMin(left, r.left());
            right = qMax(right, r.right());
        }
        QCOMPARE(qRound(right - left), 57);
    }

    void barcode_refusesBadInput_data() {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("data");
        QTest::newRow("ean13 too short (would be an add-on)") << int(Symbology::Ean13) << "12";
        // Twelve characters are the length accepted in the test below, so only the letter can be
        // the cause of the refusal.
        QTest::newRow("ean13 letters") << int(Symbology::Ean13) << "12345678901X";
        QTest::newRow("empty") << int(Symbology::Code128) << "";
    }
    void barcode_refusesBadInput() {
        QFETCH(int, symbology);
        QFETCH(QString, data);
        QVERIFY(!encodeBarcode(Symbology(symbology), data).error.isEmpty());
    }

    // Twelve digits are data that all four kinds can hold; for EAN-13 they are the digits before
    // the check digit.
    void barcode_otherSymbologies() {
        for (Symbology s : {Symbology::Ean13, Symbology::Code39, Symbology::Qr, Symbology::DataMatrix}) {
            const BarcodeShape shape = encodeBarcode(s, QStringLiteral("400638133393"));
            QVERIFY2(shape.error.isEmpty() && !shape.bars.isEmpty(), qPrintable(shape.error));
        }
    }

    void pageBreaks_repeatHeaderAndFooter() {
        const ListProject project = smallPages(60);
        MapScope scope;
        PageTexts out;
        // The layout gets no row sink here and an empty error handler, so only the stored pages
        // are examined.
        ListLayout layout(project, scope, &out.store, nullptr, [](auto, auto, auto) {});
        layout.newPage();
        int pageFulls = 0;
        for (int i = 1; i <= 20; ++i) {
            scope.values.insert(QStringLiteral("Übernahmen.Nummer"), Value::ofNumber(i));
            scope.values.insert(QStringLiteral("Übernahmen.Gewicht"), Value::ofNumber(100));
            int rc = layout.printRow();
            // -998 means the page is full and the row was not printed. The scope still holds its
            // values, so the same call is repeated on the new page; going on to the next i would
            // lose the row.
            while (rc == -998) {
                ++pageFulls;
                layout.newPage();
                rc = layout.printRow();
            }
            QCOMPARE(rc, 0);
        }
        int rc = layout.endTable();
        // The sum line needs room too, so ending a table can ask for a new page just as a row can.
        while (rc == -998) {
            layout.newPage();
            rc = layout.endTable();
        }
        QCOMPARE(rc, 0);
        const int pages = layout.finish();
        QCOMPARE(pages, out.store.count());
        // The first page was opened without being asked for. The breaks in this loop alone account
        // for all the others, so the sum line did not need a page of its own.
        QCOMPARE(pageFulls, pages - 1);
        // 40 mm between the margins less the footer line leave room for the header and 7 rows:
        // 7 + 7 + 6 rows, and the sum line still fits on the third page.
        QCOMPARE(pages, 3);
        for (int p = 0; p < pages; ++p) {
            const QStringList texts = out.page(p);
            QCOMPARE(texts.first(), QStringLiteral("Nr")); // header repeated
            QCOMPARE(texts.last(), QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages));
        }
        // The list compares whole texts, so the digits within the page footer or within the
        // weights cannot match.
        QVERIFY(out.page(0).contains(QStringLiteral("7")));
        QVERIFY(!out.page(0).contains(QStringLiteral("8")));
        // 20 rows of 100 make 2000. A row counted both when it was turned away and when it was
        // repeated would make the sum larger.
        QVERIFY(out.page(pages - 1).contains(QStringLiteral("2.000"))); // table sum
    }

    void sumScopes() {
        ListProject project = smallPages(60);
        TableSection& t = project.tables.first();
        t.columns = {column(QStringLiteral("Nr"), QStringLiteral("N")),
                     column(QStringLiteral("Tabelle"), QStringLiteral("G"), QStringLiteral("N0"),
                            Aggregate::Sum, SumScope::Table),
                     column(QStringLiteral("Seite"), QStringLiteral("G"), QStringLiteral("N0"),
                            Aggregate::Sum, SumScope::Page),
                     column(QStringLiteral("Bericht"), QStringLiteral("G"), QStringLiteral("N0"),
                            Aggregate::Sum, SumScope::Report)};
        // t refers to an element of this list, and appending may move the elements, so t must not
        // be used after this line.
        project.tables.append(t); // the same table twice: table sums restart, report sums go on
        MapScope scope;
        PageTexts out;
        ListLayout layout(project, scope, &out.store, nullptr, [](auto, auto, auto) {});
        layout.newPage();
        QStringList footers;
        for (int table = 0; table < 2; ++table) {
            for (int i = 1; i <= 8; ++i) {
                scope.values.insert(QStringLiteral("N"), Value::ofNumber(i));
                // Rows weigh 10 in the first table and 20 in the second, so the sums of the scopes
                // differ.
                scope.values.insert(QStringLiteral("G"), Value::ofNumber(10 * (table + 1)));
                int rc = layout.printRow();
                while (rc == -998) {
                    layout.newPage();
                    rc = layout.printRow();
                }
            }
            int rc = layout.endTable();
            while (rc == -998) {
                layout.newPage();
                rc = layout.endTable();
            }
            // -996 means the table is finished and another one follows, whose rows may now be
            // printed; 0 comes after the last table.
            QCOMPARE(rc, table == 0 ? -996 : 0);
        }
        const int pages = layout.finish();
        QStringList all;
        for (int p = 0; p < pages; ++p)
            all += out.page(p);
        // table 1: 8 x 10 = 80 in its footer, report 80; table 2: 8 x 20 = 160, report 240
        QVERIFY(all.contains(QStringLiteral("80")));
        // A table sum that ran on would show 240 in place of 160, and a report sum that restarted
        // would never reach 240.
        QVERIFY(all.contains(QStringLiteral("160")));
        QVERIFY(all.contains(QStringLiteral("240")));
        // the page sum of the first page: 6 rows of 10 (the page sum line takes one row's room)
        QVERIFY2(out.page(0).contains(QStringLiteral("60")), qPrintable(out.page(0).join(u'|')));
    }

    // Subtotals per supplier: each run of rows with one supplier closes with its sum, also where the
    // subtotal needs the next page; the table footer holds the total over every group.
    void groupSubtotals_followEachRunAndSurvivePageBreaks() {
        ListProject project = smallPages(60); // six rows a page
        TableSection& t = project.tables.first();
        // A group ends when the value of this expression changes from one row to the next. Rows
        // are not sorted here, so they have to arrive already in group order.
        t.groupBy = QStringLiteral("S");
        t.columns = {column(QStringLiteral("Lieferant"), QStringLiteral("S")),
                     column(QStringLiteral("kg"), QStringLiteral("G"), QStringLiteral("N0"), Aggregate::Sum,
                            SumScope::Group)};
        MapScope scope;
        PageTexts out;
        // Records the second column of every footer, subtotals and table total alike, in the order
        // they are issued. The C locale keeps the texts free of thousands separators.
        struct Footers : RowSink {
            QStringList seen;
            void header(int, const QList<Column>&) override {}
            void row(int, const QList<Column>&, const QList<Value>&) override {}
            void footer(int, const QList<Column>&, const QList<Value>& v) override {
                seen << v.value(1).toText(QLocale::c());
            }
        } sink;
        ListLayout layout(project, scope, &out.store, &sink, [](auto, auto, auto) {});
        layout.newPage();
        // supplier 7: 5 rows (the subtotal goes to the sixth line), 8: 1 row, 9: 2 rows
        const QList<std::pair<int, int>> rows{{7, 100}, {7, 100}, {7, 100}, {7, 100},
                                              {7, 100}, {8, 3},   {9, 20},  {9, 22}};
        for (const auto& [supplier, kg] : rows) {
            scope.values.insert(QStringLiteral("S"), Value::ofNumber(supplier));
            scope.values.insert(QStringLiteral("G"), Value::ofNumber(kg));
            // The layout sees one row at a time, so it learns that a group has ended only from the
            // first row of the next one, and this call prints the pending subtotal before the row.
            // Supplier 7 fills the page with 5 rows and its subtotal, so the row of supplier 8 has
            // to be tried again on a new page.
            int rc = layout.printRow();
            while (rc == -998) {
                layout.newPage();
                rc = layout.printRow();
            }
        }
        // No further row announces the end of the last group, so its subtotal is printed here,
        // ahead of the table total.
        int rc = layout.endTable();
        while (rc == -998) {
            layout.newPage();
            rc = layout.endTable();
        }
        QCOMPARE(rc, 0);
        const int pages = layout.finish();
        // Each subtotal appears once although calls were repeated after page breaks, and the total
        // is 500 + 3 + 42 = 545.
        QCOMPARE(sink.seen, (QStringList{"500", "3", "42", "545"}));
        QStringList all;
        for (int p = 0; p < pages; ++p)
            all += out.page(p);
        for (const char* sum : {"500", "42", "545"})
            QVERIFY2(all.count(QString::fromLatin1(sum)) == 1, sum);
        QCOMPARE(all.count(QStringLiteral("3")), 2); // the single row and its subtotal
        // The round trip through the project file keeps the grouping.
        Project written;
        written.list = project;
        QTemporaryDir dir;
        QString error;
        QVERIFY(projectfile::write(dir.filePath(QStringLiteral("g.lst")), written, &error));
        const auto read = projectfile::read(dir.filePath(QStringLiteral("g.lst")), &error);
        QVERIFY2(read, qPrintable(error));
        // Losing the grouping expression or the Group scope in the file would silently change the
        // printed sums, so both are compared.
        QCOMPARE(read->list.tables.first().groupBy, QStringLiteral("S"));
        QCOMPARE(read->list.tables.first().columns[1].scope, SumScope::Group);
    }

    void expressionError_inColumn_printsEmptyAndNamesTheColumn() {
        ListProject project = smallPages(100);
        // The trailing operator makes this expression invalid, while the weight column stays
        // valid.
        project.tables.first().columns[0].expression = QStringLiteral("Übernahmen.Nummer +");
        MapScope scope;
        // The error handler writes to this list by reference, so it has to outlive the layout.
        QStringList errors;
        PageTexts out;
        ListLayout layout(
            project, scope, &out.store, nullptr,
            [&](const QString& s, const QString& c, const QString& m) { errors << s + u'/' + c + u'/' + m; });
        layout.newPage();
        scope.values.insert(QStringLiteral("Übernahmen.Gewicht"), Value::ofNumber(5));
        // A faulty column does not stop the row: the call still reports success, and the error
        // arrives through the handler.
        QCOMPARE(layout.printRow(), 0);
        QCOMPARE(errors.size(), 1);
        // The handler receives the table, the column title and the message, in that order, so the
        // user can find the faulty column.
        QVERIFY(errors.first().startsWith(QStringLiteral("Übernahmen/Nr/")));
    }
};

// Runs with a QCoreApplication only, so the tests need no display. The include after it brings in
// the generated meta-object code, which is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
