// The master tables' queries and checks without the window.
#include "database/Database.h"
#include "database/Schema.h"
#include "masterdata/MasterRecords.h"
#include "masterdata/MasterTables.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kvt;
using namespace kvt::masterdata;

namespace {

// The values are passed to table() as its index, so their order must follow the order of the table
// descriptions. A plain enum lets them convert to int without a cast.
enum Page { Vehicles = 0, Articles = 1, Suppliers = 2, Plots = 3, Assignments = 4 };

// Inserts a master row with number, name and active state; returns its LNummer.
qint64 addRecord(Database& db, int page, qint64 number, const QString& name, int active = 1) {
    // The name column differs between tables, for example Name for suppliers and Bezeichnung for
    // plots, so it is taken from the description. Identifiers cannot be bound and go into the text
    // quoted, while the values are bound. An active value of -1 marks a hidden record.
    const TableSpec& t = table(page);
    Statement st = db.prepare(QStringLiteral("INSERT INTO %1 (\"Nummer\", %2, \"Aktiv\") VALUES (?, ?, ?)")
                                  .arg(quoted(t.table), quoted(t.nameColumn)));
    st.bind(1, number).bind(2, name).bind(3, active);
    st.exec();
    return db.lastInsertId();
}

// Cell 1 of a list row is the name and cell 0 the number. value() yields an invalid QVariant for a
// missing cell, which turns into an empty text and so into a failed comparison, not a crash.
QStringList names(const QList<ListRow>& rows) {
    QStringList n;
    for (const ListRow& r : rows)
        n << r.cells.value(1).toString();
    return n;
}

QList<qint64> numbers(const QList<ListRow>& rows) {
    QList<qint64> n;
    for (const ListRow& r : rows)
        n << r.cells.value(0).toLongLong();
    return n;
}

} // namespace

class TestMasterRecords : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there, so the two names must be changed together.
    void nameRule_refusesNamesThatBeginWithANumber_data();
    void nameRule_refusesNamesThatBeginWithANumber();
    void proposal_followsTheHighestNumberOfTheWholeTable_data();
    void proposal_followsTheHighestNumberOfTheWholeTable();
    void numberFilter_prefixForArticlesEqualityForVehicles();
    void numberFilter_lettersDoNotFitTheVehiclesColumn();
    void nameFilter_takesWildcardsAndQuotesLiterally_data();
    void nameFilter_takesWildcardsAndQuotesLiterally();
    void names_inGermanOrder_andFilteredWithoutRegardToCase_data();
    void names_inGermanOrder_andFilteredWithoutRegardToCase();
    void activeFilter_neverListsHiddenRecords_data();
    void activeFilter_neverListsHiddenRecords();
    void save_writesEveryFieldAndStatusZero();
    void save_duplicateNumberIsReportedAndNothingWritten();
    void references_deliveriesForSuppliersWeighingsForTheOthers_data();
    void references_deliveriesForSuppliersWeighingsForTheOthers();
    void references_missingWeighingTableIsAnError();
    void fieldCheck_limitsOfEachField_data();
    void fieldCheck_limitsOfEachField();
    void descriptions_controlNamesAndChains();

private:
    // The folder lasts as long as the test object, while the database in it is opened anew for
    // each run of a test.
    QTemporaryDir m_dir;
    Database m_db;
};

// Runs before each test function and also before each data row, so records of one row do not reach
// the next. The tables have to exist before their indexes can be made.
void TestMasterRecords::init() {
    m_db = Database::open(m_dir.filePath(QStringLiteral("t%1.mdb").arg(QDateTime::currentMSecsSinceEpoch())),
                          Database::Mode::Create);
    schema::createTables(m_db);
    schema::ensureIndexes(m_db);
}

void TestMasterRecords::cleanup() {
    m_db.close();
}

// What counts is the value of the number at the start of the name: anything other than zero is
// refused. "-1x" gives -1 and ".5a" gives 0.5, while "Hof 12" has no number at its start.
void TestMasterRecords::nameRule_refusesNamesThatBeginWithANumber_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("digits first") << "12 Hof" << true;
    QTest::newRow("sign and digit") << "-1x" << true;
    QTest::newRow("decimal point") << ".5a" << true;
    QTest::newRow("one digit then word") << "3 Brüder" << true;
    QTest::newRow("blanks before digits") << "   7 Linden" << true;
    // Blanks do not end the number, so this one reads as 12.
    QTest::newRow("blank inside the number") << "1 2Hof" << true;
    // The prefix &H starts a hexadecimal number, here 31, although the name begins with no digit.
    QTest::newRow("hexadecimal") << "&H1F" << true;
    QTest::newRow("word then number") << "Hof 12" << false;
    // The number read is 0, which is the same as finding none, so the name is allowed. The signed
    // zero below passes for the same reason.
    QTest::newRow("zero first") << "0 Hof" << false;
    QTest::newRow("signed zero") << "-0 Hof" << false;
    QTest::newRow("word") << "Huber" << false;
    QTest::newRow("umlaut") << "Ökohof" << false;
    // An exponent needs digits before it, so "e5" is no number.
    QTest::newRow("exponent letter only") << "e5 Hof" << false;
    QTest::newRow("short") << "A" << false;
}

void TestMasterRecords::nameRule_refusesNamesThatBeginWithANumber() {
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QCOMPARE(beginsWithNumber(name), refused);
}

// A hiddenNumber of -1 means that the row has no hidden record. The proposal is the highest number
// plus one, so 1 and 7 give 8 and the gap from 2 to 6 is left alone.
void TestMasterRecords::proposal_followsTheHighestNumberOfTheWholeTable_data() {
    QTest::addColumn<QList<qint64>>("existing");
    QTest::addColumn<int>("hiddenNumber");
    QTest::addColumn<int>("proposed");
    QTest::newRow("empty table") << QList<qint64>{} << -1 << 1;
    QTest::newRow("gaps are not reused") << QList<qint64>{1, 7} << -1 << 8;
    // The hidden 40 beats the visible 3 and gives 41; a proposal based on the visible list would
    // be 4.
    QTest::newRow("hidden record counts") << QList<qint64>{3} << 40 << 41;
    QTest::newRow("998 taken") << QList<qint64>{998} << -1 << 999;
    // 999 is the highest number a record may have, so there is no next one and 0 is returned, even
    // though lower numbers are free.
    QTest::newRow("999 taken") << QList<qint64>{5, 999} << -1 << 0;
}

void TestMasterRecords::proposal_followsTheHighestNumberOfTheWholeTable() {
    QFETCH(QList<qint64>, existing);
    QFETCH(int, hiddenNumber);
    QFETCH(int, proposed);
    for (qint64 n : existing)
        addRecord(m_db, Articles, n, QStringLiteral("Artikel %1").arg(n));
    if (hiddenNumber >= 0)
        addRecord(m_db, Articles, hiddenNumber, QStringLiteral("verborgen"), -1);
    QCOMPARE(proposeNumber(m_db, table(Articles)), proposed);
}

// The blanks around the typed 12 are dropped. Articles match by the beginning of the number, which
// takes in 120, 125 and 129 but not 212, where the 12 stands at the end; vehicles must equal 12.
void TestMasterRecords::numberFilter_prefixForArticlesEqualityForVehicles() {
    for (int page : {Vehicles, Articles})
        for (qint64 n : {1, 12, 120, 125, 129, 212, 13})
            addRecord(m_db, page, n, QStringLiteral("R%1").arg(n));
    ListFilter f;
    f.number = QStringLiteral(" 12 ");
    QCOMPARE(numbers(listRecords(m_db, table(Articles), f)), (QList<qint64>{12, 120, 125, 129}));
    QCOMPARE(numbers(listRecords(m_db, table(Vehicles), f)), (QList<qint64>{12}));
}

// A vehicle number is compared as a number, so "1a" cannot fit and filterFits() reports it before
// a query is made. For articles it is a legal prefix: the query runs without an error and finds
// nothing.
void TestMasterRecords::numberFilter_lettersDoNotFitTheVehiclesColumn() {
    ListFilter f;
    f.number = QStringLiteral("1a");
    QVERIFY(!filterFits(table(Vehicles), f));
    QVERIFY(filterFits(table(Articles), f));
    QVERIFY(listRecords(m_db, table(Articles), f).isEmpty());
}

void TestMasterRecords::nameFilter_takesWildcardsAndQuotesLiterally_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("listed");
    // As a LIKE wildcard the percent sign would also let "500 Anteil" through.
    QTest::newRow("percent") << "50%" << QStringList{"50% Anteil"};
    // As a wildcard the underscore would stand for any one character and list "AxB" too.
    QTest::newRow("underscore") << "A_" << QStringList{"A_B"};
    QTest::newRow("quote") << "O'" << QStringList{"O'Brien"};
    // The C++ literal stands for a single backslash, which must not act as an escape character in
    // the filter.
    QTest::newRow("backslash") << "C:\\" << QStringList{"C:\\Hof"};
    // The emoji is one character but two UTF-16 units in a QString, so a prefix compared by length
    // must count both sides in the same way.
    QTest::newRow("emoji") << "🐄" << QStringList{"🐄 Kuhstall"};
    // The filter matches from the start of the name, so the second half of "O'Brien" finds
    // nothing.
    QTest::newRow("prefix only") << "Brien" << QStringList{};
    QTest::newRow("ASCII case ignored") << "o'b" << QStringList{"O'Brien"};
}

void TestMasterRecords::nameFilter_takesWildcardsAndQuotesLiterally() {
    QFETCH(QString, typed);
    QFETCH(QStringList, listed);
    int n = 1;
    // The names come in pairs that differ just where a wildcard would match, such as "A_B" and
    // "AxB", so a filter that treats the input as a pattern lists one name too many.
    for (const char* name :
         {"50% Anteil", "500 Anteil", "A_B", "AxB", "O'Brien", "C:\\Hof", "🐄 Kuhstall", "Hof"})
        addRecord(m_db, Suppliers, n++, QString::fromUtf8(name));
    ListFilter f;
    f.name = typed;
    QCOMPARE(names(listRecords(m_db, table(Suppliers), f)), listed);
}

void TestMasterRecords::names_inGermanOrder_andFilteredWithoutRegardToCase_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("listed");
    // German order files Ö with O, so "Ohne" comes before "Ökohof" and "Öttl" and all three before
    // "Zorn". By code point Ö would follow Z, and "Abel" would come before "abel".
    const QStringList all{"abel", "Abel", "Ohne", "Ökohof", "Öttl", "Zorn"};
    // Suppliers and plots keep the name in different columns, so both are checked for the same
    // sorting and filtering.
    for (const int page : {int(Suppliers), int(Plots)}) {
        const char* t = page == Suppliers ? "Name" : "Bezeichnung";
        QTest::addRow("%s, all", t) << page << "" << all;
        // The filter ignores case but keeps ö and o apart: "Ohne" is not listed, although it is
        // sorted next to these names.
        QTest::addRow("%s, umlaut", t) << page << "ö" << QStringList{"Ökohof", "Öttl"};
        QTest::addRow("%s, capital umlaut", t) << page << "ÖT" << QStringList{"Öttl"};
        QTest::addRow("%s, either case", t) << page << "ABEL" << QStringList{"abel", "Abel"};
    }
}

void TestMasterRecords::names_inGermanOrder_andFilteredWithoutRegardToCase() {
    QFETCH(int, page);
    QFETCH(QString, typed);
    QFETCH(QStringList, listed);
    int n = 1;
    for (const char* name : {"Zorn", "Öttl", "abel", "Ohne", "Ökohof", "Abel"})
        addRecord(m_db, page, n++, QString::fromUtf8(name));
    ListFilter f;
    // The order is given as a column name and must be that of the page's own table.
    f.order = table(page).nameColumn;
    f.name = typed;
    QCOMPARE(names(listRecords(m_db, table(page), f)), listed);
}

// The entry picks the state: 0 lists active records, 1 inactive ones and 2 both. No entry leads to
// the hidden ones.
void TestMasterRecords::activeFilter_neverListsHiddenRecords_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("active") << 0 << QStringList{"Aktiv"};
    QTest::newRow("inactive") << 1 << QStringList{"Inaktiv"};
    QTest::newRow("all not hidden") << 2 << QStringList{"Aktiv", "Inaktiv"};
}

void TestMasterRecords::activeFilter_neverListsHiddenRecords() {
    QFETCH(int, entry);
    QFETCH(QStringList, listed);
    addRecord(m_db, Plots, 1, QStringLiteral("Aktiv"), 1);
    addRecord(m_db, Plots, 2, QStringLiteral("Inaktiv"), 0);
    addRecord(m_db, Plots, 3, QStringLiteral("Verborgen"), -1);
    ListFilter f;
    f.active = entry;
    QCOMPARE(names(listRecords(m_db, table(Plots), f)), listed);
    // With this set, the chosen entry no longer counts either: for entry 0 the list grows from
    // "Aktiv" to both visible records.
    f.cellsIgnored = true; // after a filter error only the hidden ones stay out
    QCOMPARE(names(listRecords(m_db, table(Plots), f)), (QStringList{"Aktiv", "Inaktiv"}));
}

void TestMasterRecords::save_writesEveryFieldAndStatusZero() {
    const TableSpec& t = table(Suppliers);
    // The values include quotes, an emoji, a line break and blanks at both ends of the note, so
    // trimming or wrong quoting on the way to the table would show up. The quota is the largest
    // allowed one.
    Values v{{"Aktiv", qint64(1)},
             {"Nummer", qint64(5)},
             {"Name", "Hof \"Süd\" 🐄"},
             {"Anschrift1", "Weg 1"},
             {"Anschrift2", "1234 Dorf"},
             {"Code", "ABCDEF0123456789"},
             {"Kontingent", qint64(9999999)},
             {"Kontingentmonat", qint64(1)},
             {"Startliefermenge", qint64(250)},
             {"EVSNummer", "E_1%"},
             {"GENNummer", "G-2"},
             {"Anmerkung", "  erste Zeile\nzweite  "}};
    // No LNummer is given, which makes this a new record; its LNummer comes back in the result.
    const SaveResult r = saveRecord(m_db, t, v, std::nullopt);
    QCOMPARE(r.outcome, SaveOutcome::Saved);
    const std::optional<Values> back = loadRecord(m_db, t, r.lnummer);
    QVERIFY(back);
    // Compared as texts, because a value may come back from the database with another QVariant
    // type than it was saved with.
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        QCOMPARE(back->value(it.key()).toString(), it.value().toString());
    // Status is not among the values handed over, so it is read straight from the table.
    Statement st = m_db.prepare("SELECT \"Status\" FROM \"Adressen\" WHERE \"LNummer\" = ?");
    st.bind(1, r.lnummer);
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), 0);
}

// Number 7 is taken, and both ways of saving must notice it: as a new record and as a change to
// record 8. The changed name goes along with the refused number, so finding the old name
// afterwards shows that the update was not carried out in part.
void TestMasterRecords::save_duplicateNumberIsReportedAndNothingWritten() {
    const TableSpec& t = table(Vehicles);
    addRecord(m_db, Vehicles, 7, QStringLiteral("Traktor"));
    const qint64 other = addRecord(m_db, Vehicles, 8, QStringLiteral("Anhänger"));
    Values v = *loadRecord(m_db, t, other);
    v["Nummer"] = qint64(7);
    v["Bezeichnung"] = QStringLiteral("geändert");
    const SaveResult created = saveRecord(m_db, t, v, std::nullopt);
    // A failure prints the description of the result, which tells a duplicate from other errors.
    QVERIFY2(created.outcome == SaveOutcome::Duplicate, qPrintable(created.description));
    QCOMPARE(saveRecord(m_db, t, v, other).outcome, SaveOutcome::Duplicate);
    QCOMPARE(loadRecord(m_db, t, other)->value("Bezeichnung").toString(), QStringLiteral("Anhänger"));
    QCOMPARE(listRecords(m_db, t, ListFilter{}).size(), 2);
}

// Each statement stores one use of a record, with its LNummer as the parameter. Suppliers are
// looked up in Übernahmen, the other tables in Wiegungen.
void TestMasterRecords::references_deliveriesForSuppliersWeighingsForTheOthers_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("sql");
    QTest::newRow("supplier delivery")
        << int(Suppliers)
        << "INSERT INTO \"Übernahmen\" (\"Adresse\", \"DatumBeginn\") VALUES (?, '20240101')";
    QTest::newRow("vehicle 1") << int(Vehicles) << "INSERT INTO \"Wiegungen\" (\"Fahrzeug1\") VALUES (?)";
    // A vehicle can stand in one of three columns of a weighing, so a check of the first alone
    // would miss this row.
    QTest::newRow("vehicle 3") << int(Vehicles) << "INSERT INTO \"Wiegungen\" (\"Fahrzeug3\") VALUES (?)";
    QTest::newRow("article") << int(Articles) << "INSERT INTO \"Wiegungen\" (\"Artikel\") VALUES (?)";
    QTest::newRow("plot") << int(Plots) << "INSERT INTO \"Wiegungen\" (\"Schlag\") VALUES (?)";
    QTest::newRow("assignment") << int(Assignments) << "INSERT INTO \"Wiegungen\" (\"Zuordnung\") VALUES (?)";
}

void TestMasterRecords::references_deliveriesForSuppliersWeighingsForTheOthers() {
    QFETCH(int, page);
    QFETCH(QString, sql);
    const qint64 used = addRecord(m_db, page, 1, QStringLiteral("benutzt"));
    // The second record stays unused, which catches a check that asks whether there is any
    // reference at all instead of one to this record.
    const qint64 free = addRecord(m_db, page, 2, QStringLiteral("frei"));
    QVERIFY(!isReferenced(m_db, table(page), used));
    // The reference holds the LNummer and not the number the user sees. The temporary statement
    // lives until the end of the line, so the chained calls work on the same object.
    m_db.prepare(sql).bind(1, used).exec();
    QVERIFY(isReferenced(m_db, table(page), used));
    QVERIFY(!isReferenced(m_db, table(page), free));
}

// If the table cannot be read, the answer is an exception. Returning false would tell the caller
// that the record is unused, when in fact nothing was checked.
void TestMasterRecords::references_missingWeighingTableIsAnError() {
    const qint64 id = addRecord(m_db, Articles, 1, QStringLiteral("Milch"));
    m_db.exec(QStringLiteral("DROP TABLE \"Wiegungen\""));
    QVERIFY_THROWS_EXCEPTION(DbError, isReferenced(m_db, table(Articles), id));
}

// The inputs are written the German way, with a dot between thousands and a comma before decimals.
// The last three columns are the keptZero argument, the expected verdict and whether the field is
// to go back to 0.
void TestMasterRecords::fieldCheck_limitsOfEachField_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("keptZero");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("reset");
    QTest::newRow("number 999") << int(Articles) << "Nummer"
                                << "999" << false << true << false;
    QTest::newRow("number 1000") << int(Articles) << "Nummer"
                                 << "1000" << false << false << false;
    QTest::newRow("number negative") << int(Articles) << "Nummer"
                                     << "-1" << false << false << false;
    QTest::newRow("number letters") << int(Suppliers) << "Nummer"
                                    << "zwölf" << false << false << false;
    // In German the comma starts the decimals, so this is one and a half and no whole number.
    QTest::newRow("number fraction") << int(Suppliers) << "Nummer"
                                     << "1,5" << false << false << false;
    // A record that has the number 0 must keep it: 7 would be valid elsewhere, but here it is
    // refused and the field is reset to 0.
    QTest::newRow("number 0 kept") << int(Suppliers) << "Nummer"
                                   << "7" << true << false << true;
    // The same record with its 0 untouched passes and needs no reset.
    QTest::newRow("number 0 stays 0") << int(Suppliers) << "Nummer"
                                      << "0" << true << true << false;
    // A name made of blanks counts as empty.
    QTest::newRow("name blanks") << int(Plots) << "Bezeichnung"
                                 << "   " << false << false << false;
    // Read as 9999999, the highest quota allowed; the next row is one higher and fails.
    QTest::newRow("quota max") << int(Suppliers) << "Kontingent"
                               << "9.999.999" << false << true << false;
    QTest::newRow("quota over") << int(Suppliers) << "Kontingent"
                                << "10000000" << false << false << false;
    // The dot separates thousands, so this means 100000 and not 100.
    QTest::newRow("start over") << int(Suppliers) << "Startliefermenge"
                                << "100.000" << false << false << false;
    // An empty weight of zero is allowed, in contrast to a negative one.
    QTest::newRow("weight 0") << int(Vehicles) << "Eigengewicht"
                              << "0" << false << true << false;
    QTest::newRow("weight negative") << int(Vehicles) << "Eigengewicht"
                                     << "-5" << false << false << false;
    // Areas keep two decimals, so the largest value lies one hundredth below the million that the
    // next row refuses.
    QTest::newRow("area max") << int(Plots) << "Fläche"
                              << "999.999,99" << false << true << false;
    QTest::newRow("area million") << int(Plots) << "Fläche"
                                  << "1.000.000" << false << false << false;
    // Read as 12.345 with three decimals, not as twelve thousand.
    QTest::newRow("distance fraction") << int(Plots) << "Entfernung"
                                       << "12,345" << false << true << false;
}

void TestMasterRecords::fieldCheck_limitsOfEachField() {
    QFETCH(int, page);
    QFETCH(QString, column);
    QFETCH(QString, input);
    QFETCH(bool, keptZero);
    QFETCH(bool, ok);
    QFETCH(bool, reset);
    const TableSpec& t = table(page);
    // The locale is passed in, so the result does not depend on the settings of the machine that
    // runs the test.
    const CheckResult r = checkField(t, t.field(column), input, QLocale(QLocale::German), keptZero);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.resetToZero, reset);
}

// The order of the chain is part of the check, and so is the mixed upper and lower case of the
// control names, because QCOMPARE tells case apart. Renaming a control or moving a field in the
// description needs the same change here.
void TestMasterRecords::descriptions_controlNamesAndChains() {
    QStringList chain;
    for (const FieldSpec* f : table(Suppliers).chain())
        chain << f->control;
    // Aktiv, Kontingentmonat and Anmerkung are saved with a supplier but are not part of the
    // chain.
    QCOMPARE(chain,
             (QStringList{"txtAdressennummer", "txtAdressenbezeichnung", "txtadressenanschrift1",
                          "txtadressenanschrift2", "txtadressencode", "txtadressenkontingent",
                          "txtadressenstartliefermenge", "txtadressenEVSNummer", "txtadressengennummer"}));
    chain.clear();
    for (const FieldSpec* f : table(Plots).chain())
        chain << f->control;
    QCOMPARE(chain, (QStringList{"txtSchlägenummer", "txtSchlägebezeichnung", "txtschlägefläche",
                                 "txtschlägeentfernung"}));
    // isReferenced() depends on these columns: a vehicle column missing here would go unnoticed
    // when a record's uses are looked up.
    QCOMPARE(table(Vehicles).referenceColumns, (QStringList{"Fahrzeug1", "Fahrzeug2", "Fahrzeug3"}));
    QCOMPARE(table(Suppliers).referenceTable, QStringLiteral("Übernahmen"));
}

QTEST_GUILESS_MAIN(TestMasterRecords)
#include "tst_masterrecords.moc"
