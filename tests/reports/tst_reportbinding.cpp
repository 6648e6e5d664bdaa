#include "TestSupport.h"
#include "database/Connections.h"
#include "reports/ProjectList.h"
#include "reports/ReportBinding.h"
#include "reports/engine/Value.h"

#include <QtTest>

using namespace kvt;
using namespace kvt::reports;
namespace code = kvt::report::code;

namespace {

// Stands in for the engine: records the calls and answers printFields/printFieldsEnd from scripts.
class ScriptedEngine : public report::ReportEngine {
public:
    // Ordered log of engine calls, compared as text. Not every override writes to it: field and
    // variable definitions go to the hashes below, and sort orders, options and the dialog answer
    // leave no trace here.
    QStringList calls;
    // Filled by defineField and defineVariable alike. clearFields logs its call but leaves this
    // hash as it is, so a check that a name is absent means it was not defined since the engine
    // was created.
    QHash<QString, QString> fields; // last defined contents
    // Filled by defineVariable alone; the type passed to defineField is dropped, so field types
    // cannot be checked through this hash.
    QHash<QString, quint32> types;
    // Return codes handed out from the front, one per call. An empty queue answers 0, so a test
    // scripts just the calls up to the last unusual one.
    QList<int> fieldsAnswers, endAnswers;
    // Root tables still to print, the current one in front. A NextTable answer at the end of a
    // root table removes the front entry.
    QStringList tables{QStringLiteral("Adressen")};
    // Reported to the binding while inSub is set. Outside a sub-table the relation is empty and
    // the sort order comes from rootSort.
    QString relation, subTable, sortOrder;
    bool inSub = false;
    int printFieldsCalls = 0;
    // The entry "*" means that the project uses every field. A test that wants to see fields left
    // out replaces the whole set with exact names.
    QSet<QString> used{QStringLiteral("*")};

    void clearFields() override { calls << QStringLiteral("clearFields"); }
    void defineField(const QString& n, const QString& c, quint32) override { fields.insert(n, c); }
    void defineVariable(const QString& n, const QString& c, quint32 t) override {
        fields.insert(n, c);
        types.insert(n, t);
    }
    void addTable(const QString& id, const QString&) override { calls << QStringLiteral("addTable ") + id; }
    void addRelation(const QString& c, const QString& p, const QString& id, const QString&) override {
        calls << QStringLiteral("addRelation %1 %2 %3").arg(c, p, id);
    }
    void addSortOrder(const QString&, const QString&, const QString&) override {}
    int design(const QString&, int, const QString&) override { return code::NotAvailable; }
    int setProjectPrinter(int, const QString&, int, const QString&) override { return 0; }
    // The mode is logged in hexadecimal, the type in decimal. A test that checks for no start
    // compares just the beginning of the entry.
    int start(int type, const QString&, int mode, int, const QString&) override {
        calls << QStringLiteral("start %1 %2").arg(type).arg(mode, 0, 16);
        return 0;
    }
    QString target = QStringLiteral("PRV");
    // The option number is ignored: whichever option is set last is what option() returns for any
    // number. It begins as "PRV".
    int setOption(int, const QString& v) override {
        target = v;
        return 0;
    }
    QString option(int) const override { return target; }
    void setExportParameter(int, const QString&, const QString& k, const QString& v) override {
        calls << k + u'=' + v;
    }
    int optionsAnswer = 0;
    int optionsDialog(const QString&) override { return optionsAnswer; }
    int printerSetup(int, const QString&) override {
        calls << QStringLiteral("printerSetup");
        return 0;
    }
    int print() override {
        calls << QStringLiteral("print");
        return 0;
    }
    std::function<void()> onFields;
    QString rootSort;
    // The callback runs before the answer is taken, so it sees the fields as the binding has just
    // defined them. A row that is repeated after PageFull therefore reaches the callback twice.
    int printFields() override {
        ++printFieldsCalls;
        if (onFields)
            onFields();
        const int rc = fieldsAnswers.isEmpty() ? 0 : fieldsAnswers.takeFirst();
        calls << QStringLiteral("fields %1").arg(rc);
        // From here on currentTable, the sort order and the relation describe the sub-table, until
        // printFieldsEnd closes it.
        if (rc == code::NextTable)
            inSub = true;
        return rc;
    }
    int printFieldsEnd() override {
        const int rc = endAnswers.isEmpty() ? 0 : endAnswers.takeFirst();
        calls << QStringLiteral("end %1").arg(rc);
        // In a sub-table every answer but PageFull closes it and leads back to the parent table.
        // PageFull changes nothing, because the binding has to ask again on the next page. A root
        // table moves on with NextTable alone, so the answer 0 leaves the last table in front.
        if (inSub && rc != code::PageFull)
            inSub = false;
        else if (rc == code::NextTable && !tables.isEmpty())
            tables.removeFirst();
        return rc;
    }
    bool isFieldUsed(const QString& name) const override {
        if (used.contains(QStringLiteral("*")))
            return true;
        // A name ending in "*" asks whether any field with that beginning is used. "Übernahmen.*"
        // loses its star and matches the entry "Übernahmen.Nummer", but not "Adressen.Name".
        if (name.endsWith(u'*')) {
            for (const QString& u : used)
                if (u.startsWith(name.chopped(1)))
                    return true;
            return false;
        }
        return used.contains(name);
    }
    // Fixed at 2, whatever the tables list holds. The progress check depends on it: one finished
    // table out of two is 50 percent.
    int rootTableCount() const override { return 2; }
    // value(0) gives an empty name instead of failing once the list has run out.
    QString currentTable() const override { return inSub ? subTable : tables.value(0); }
    QString currentTableSortOrder() const override { return inSub ? sortOrder : rootSort; }
    QString currentTableRelation() const override { return inSub ? relation : QString(); }
    void setBoxText(const QString&, int p) override { lastPercent = p; }
    int lastPercent = -1;
    int end(int) override {
        calls << QStringLiteral("jobEnd");
        return 0;
    }
    int showPreview(const QString&) override {
        calls << QStringLiteral("preview");
        return 0;
    }
    int deletePreviewFiles(const QString&) override {
        calls << QStringLiteral("deletePreview");
        return 0;
    }
    QString lastError() const override { return {}; }
};

// A station database with two suppliers and their deliveries.
class Station {
public:
    Station() {
        // The database starts as a copy of the empty template. QFile::copy takes over the
        // permissions of its source, so the owner's write permission is set explicitly before the
        // file is opened for writing.
        QFile::copy(folder.path(QStringLiteral("kvt420.neu")), folder.path(QStringLiteral("kvt420.mdb")));
        QFile(folder.path(QStringLiteral("kvt420.mdb")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Connections is one shared instance, so the folder has to point at this station before a
        // binding opens its connections.
        Connections::instance().setProgramFolder(folder.path());
        Database db = Database::open(folder.path(QStringLiteral("kvt420.mdb")), Database::Mode::ReadWrite);
        // Deliveries refer to LNummer (2 and 3), not to Nummer (17 and 18). The two number ranges
        // differ, so a join over the wrong column finds no supplier.
        db.exec(QStringLiteral("INSERT INTO \"Adressen\"(\"LNummer\",\"Nummer\",\"Name\",\"Aktiv\") VALUES "
                               "(2,17,'Huber',1),(3,18,'Maier',1)"));
        Statement st = db.prepare(
            QStringLiteral("INSERT INTO \"Übernahmen\"(\"Nummer\",\"DatumBeginn\",\"ZeitBeginn\","
                           "\"Gewicht\",\"Adresse\",\"AdresseBezeichnung\") VALUES (?,?,?,?,?,?)"));
        // Delivery i gets the date 2024030i and the weight 1000 + i, so a weight identifies its
        // delivery: 1001 belongs to number 1. Deliveries 1 to 3 go to Huber, 4 and 5 to Maier.
        for (int i = 1; i <= 5; ++i) {
            st.bind(1, i).bind(2, QStringLiteral("2024030%1").arg(i)).bind(3, QStringLiteral("080500"));
            st.bind(4, 1000.0 + i)
                .bind(5, i <= 3 ? 2 : 3)
                .bind(6, i <= 3 ? QStringLiteral("Huber") : QStringLiteral("Maier"));
            st.exec();
            // A statement that has been run must be reset before it takes the values of the next
            // row.
            st.reset();
        }
    }
    test::StationFolder folder;
};

// Rows are numbered from 0, so the last one holds n - 1: 12000 rows end with 11999, the value the
// first test expects to be defined last.
RowSet manyRows(int n) {
    RowSet s;
    s.columns = {QStringLiteral("Nummer")};
    s.kinds = {ColumnKind::Number};
    for (int i = 0; i < n; ++i)
        s.rows << QVariantList{qint64(i)};
    return s;
}

} // namespace

class TestReportBinding : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and data row. It moves the user's configuration folder to a
    // temporary one, so that remembered choices do not mix with those of the person running the
    // tests.
    void init() { qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit()); }

    // No cut at 9 999 rows: a journal the dairy pays by holds every delivery.
    void rootTable_of12000Rows_printsEveryRow() {
        ScriptedEngine engine;
        ReportBinding binding(engine);
        QCOMPARE(binding.tabelledrucken(true, manyRows(12000), QStringLiteral("Übernahmen"), {}, 0), 0);
        QCOMPARE(engine.printFieldsCalls, 12000);
        QCOMPARE(engine.fields.value(QStringLiteral("Übernahmen.Nummer")), QStringLiteral("11999"));
        QCOMPARE(engine.calls.last(), QStringLiteral("end 0"));
        QCOMPARE(engine.lastPercent, 50); // first of two root tables, all of its rows
    }

    void pageFull_printsTheSameRowAgainOnANewPage() {
        ScriptedEngine engine;
        ReportBinding binding(engine);
        // Row 1 is accepted. Row 2 meets PageFull twice, each time followed by print() and another
        // attempt, and row 3 goes through. That makes five printFields calls for three rows. The
        // end of the table then meets PageFull once and is repeated in the same way.
        engine.fieldsAnswers = {0, code::PageFull, code::PageFull, 0, 0};
        engine.endAnswers = {code::PageFull, 0};
        QCOMPARE(binding.tabelledrucken(true, manyRows(3), QStringLiteral("T"), {}, 0), 0);
        QCOMPARE(engine.calls,
                 (QStringList{QStringLiteral("fields 0"), QStringLiteral("fields -998"),
                              QStringLiteral("print"), QStringLiteral("fields -998"), QStringLiteral("print"),
                              QStringLiteral("fields 0"), QStringLiteral("fields 0"),
                              QStringLiteral("end -998"), QStringLiteral("print"), QStringLiteral("end 0")}));
    }

    void cancel_endsTheJobAndStops() {
        ScriptedEngine engine;
        ReportBinding binding(engine);
        engine.fieldsAnswers = {0, 0, code::Cancelled};
        QCOMPARE(binding.tabelledrucken(true, manyRows(10), QStringLiteral("T"), {}, 0), code::Cancelled);
        QCOMPARE(engine.printFieldsCalls, 3);
        QCOMPARE(engine.calls.count(QStringLiteral("jobEnd")), 1);
        // The engine would answer 0 to printFieldsEnd here, so a missing "end 0" shows that the
        // table's end was not attempted after the cancellation.
        QVERIFY(!engine.calls.contains(QStringLiteral("end 0")));
    }

    // The root table is read a batch at a time in the query's order; rows beyond one batch arrive
    // in that order too, and the engine's own sort of the table comes on top of it.
    void rootTableFromTheDatabase_everyRowInOrder_acrossBatches_data() {
        QTest::addColumn<QString>("sortId");
        QTest::addColumn<bool>("descending");
        QTest::newRow("query order") << "" << true;
        QTest::newRow("engine sort on top") << "Gewicht ASC" << false;
    }
    void rootTableFromTheDatabase_everyRowInOrder_acrossBatches() {
        QFETCH(QString, sortId);
        QFETCH(bool, descending);
        Station station;
        {
            // The block closes this writing connection before the binding opens its own.
            Database db =
                Database::open(station.folder.path(QStringLiteral("kvt420.mdb")), Database::Mode::ReadWrite);
            Transaction t(db);
            Statement st = db.prepare(QStringLiteral(
                "INSERT INTO \"Übernahmen\"(\"Nummer\",\"Gewicht\",\"Adresse\") VALUES (?,?,2)"));
            // Adds 1229 deliveries to the five of the station, 1234 in all. The weights grow with
            // the number, from 1001 for the first to 3234 for the last, so sorting by "Gewicht
            // ASC" gives the ascending order of Nummer.
            for (int i = 6; i <= 1234; ++i) {
                st.bind(1, i).bind(2, 2000.0 + i);
                st.exec();
                st.reset();
            }
            t.commit();
        }
        ScriptedEngine engine;
        // Gewicht is deliberately not among the used fields: the engine's sort by it has to work
        // although the column is not handed over for printing.
        engine.used = {QStringLiteral("Übernahmen.Nummer")};
        engine.tables = {QStringLiteral("Übernahmen")};
        engine.rootSort = sortId;
        QStringList seen;
        engine.onFields = [&] { seen << engine.fields.value(QStringLiteral("Übernahmen.Nummer")); };
        ReportBinding binding(engine);
        binding.verbindungenoeffnen();
        const std::optional<RunMessage> m = binding.listedrucken(
            Output::Pdf, QStringLiteral("x"), true,
            {QStringLiteral(" WHERE \"Nummer\" > ? ORDER BY \"Nummer\" DESC"), {qint64(1)}});
        QVERIFY(!m);
        // The filter "Nummer" > 1 drops delivery 1 and leaves 2 to 1234, which is 1233 rows.
        QCOMPARE(seen.size(), 1233);
        QStringList expected;
        for (int i = 2; i <= 1234; ++i)
            expected << QString::number(i);
        if (descending)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(seen, expected);
        binding.verbindungenschliessen();
    }

    // Settings of currency type go over as text, also when they are whole.
    void settingsAsVariables_currencyAsText() {
        Station station;
        ScriptedEngine engine;
        ReportBinding binding(engine);
        binding.verbindungenoeffnen();
        // Each setting becomes a variable called after its column and the table, joined by an
        // underscore. The column Maxlieferung of Einstellungen becomes Maxlieferung_Einstellungen.
        binding.tabellealsvariablen(QStringLiteral("Einstellungen"));
        QCOMPARE(engine.fields.value(QStringLiteral("Maxlieferung_Einstellungen")), QStringLiteral("2800"));
        QCOMPARE(engine.types.value(QStringLiteral("Maxlieferung_Einstellungen")), report::typecode::Text);
        QCOMPARE(engine.types.value(QStringLiteral("Dosierpumpe_Einstellungen")), report::typecode::Numeric);
        binding.verbindungenschliessen();
    }

    void structureLists_comeFromTheSchema() {
        Station station;
        ScriptedEngine engine;
        ReportBinding binding(engine);
        {
            // Both tables must exist before the binding opens its connections and reads the
            // schema. One carries the name of a system table and has to be left out, the other has
            // a column but no rows.
            Database db =
                Database::open(station.folder.path(QStringLiteral("kvt420.mdb")), Database::Mode::ReadWrite);
            db.exec(QStringLiteral("CREATE TABLE \"MSysObjects\"(x)"));
            db.exec(QStringLiteral("CREATE TABLE \"Leer\"(\"A\" TEXT)"));
        }
        binding.verbindungenoeffnen();
        QStringList names;
        for (const TableEntry& t : binding.tabellenliste())
            names << t.name;
        QVERIFY(names.contains(QStringLiteral("Übernahmen")));
        QVERIFY(!names.contains(QStringLiteral("MSysObjects")));
        for (const QString& n : names)
            QVERIFY(!n.startsWith(QLatin1String("sqlite_")));
        QCOMPARE(binding.beziehungsliste().size(), 1);
        const RelationEntry& r = binding.beziehungsliste().first();
        // The identifier joins parent and child table with a "2". The prefix names the child's
        // column, then the parent's column, and ends in a colon, after which the parent's field
        // name follows.
        QCOMPARE(r.id(), QStringLiteral("Adressen2Übernahmen"));
        QCOMPARE(r.prefix(), QStringLiteral("Übernahmen.Adresse@Adressen.LNummer:"));
        binding.datenstrukturdefinieren();
        QVERIFY(
            engine.calls.contains(QStringLiteral("addTable Leer"))); // a table without rows: table, no fields
        QVERIFY(!engine.fields.contains(QStringLiteral("Leer.A")));
        // The structure carries contents of a real row as samples: 1001 is the weight of delivery
        // 1. ProbeNummer was not filled by the insert, so it appears as the text "(NULL)".
        QCOMPARE(engine.fields.value(QStringLiteral("Übernahmen.Gewicht")), QStringLiteral("1001"));
        QCOMPARE(engine.fields.value(QStringLiteral("Übernahmen.ProbeNummer")), QStringLiteral("(NULL)"));
        // The sample for the parent's name is not looked up through the delivery: delivery 1
        // belongs to supplier 2, which would give "Huber".
        QCOMPARE(engine.fields.value(QStringLiteral("Übernahmen.Adresse@Adressen.LNummer:Name")),
                 QStringLiteral("nicht zugeordnet"));
        binding.verbindungenschliessen();
    }

    // The type follows the column's kind and not the value. A null carries no type of its own, so
    // "(NULL)" goes over as text from a text column and as a number from a numeric one.
    void structureValue_mapping_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<quint32>("type");
        QTest::newRow("text") << QVariant(QStringLiteral("Huber")) << int(ColumnKind::Text) << "Huber"
                              << report::typecode::Text;
        QTest::newRow("null text") << QVariant() << int(ColumnKind::Text) << "(NULL)"
                                   << report::typecode::Text;
        QTest::newRow("currency") << QVariant(1234.5) << int(ColumnKind::Number) << "1234.5"
                                  << report::typecode::Numeric;
        QTest::newRow("null number") << QVariant() << int(ColumnKind::Number) << "(NULL)"
                                     << report::typecode::Numeric;
        QTest::newRow("yes") << QVariant(true) << int(ColumnKind::Boolean) << ".T."
                             << report::typecode::Boolean;
        QTest::newRow("no") << QVariant(false) << int(ColumnKind::Boolean) << ".F."
                            << report::typecode::Boolean;
        QTest::newRow("date as day number")
            << QVariant(45356.5) << int(ColumnKind::Date) << "45356.5" << report::typecode::Date;
    }
    void structureValue_mapping() {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, contents);
        QFETCH(quint32, type);
        const auto [c, t] = structureValue(value, ColumnKind(kind));
        QCOMPARE(c, contents);
        QCOMPARE(t, type);
    }

    void subTable_getsTheRowsOfItsParentRow() {
        Station station;
        ScriptedEngine engine;
        ReportBinding binding(engine);
        binding.verbindungenoeffnen();
        // These three describe what the engine reports once it has answered NextTable: which
        // sub-table comes, through which relation, and in which order.
        engine.relation = QStringLiteral("Adressen2Übernahmen");
        engine.subTable = QStringLiteral("Übernahmen");
        engine.sortOrder = QStringLiteral("Nummer DESC");
        Database db =
            Database::open(station.folder.path(QStringLiteral("kvt420.mdb")), Database::Mode::ReadOnly);
        RowSet suppliers =
            binding.datensaetzelesen(db, QStringLiteral("SELECT * FROM \"Adressen\" WHERE \"LNummer\" = 2"));
        // The supplier's own row is answered with NextTable, which opens the sub-table. The three
        // zeros accept its deliveries, so four printFields calls are expected.
        engine.fieldsAnswers = {code::NextTable, 0, 0, 0};
        QStringList seen;
        QCOMPARE(binding.tabelledrucken(true, suppliers, QStringLiteral("Adressen"), {}, 0), 0);
        // the three deliveries of supplier 2, in the project's order (Nummer DESC): the last defined is 1
        QCOMPARE(engine.printFieldsCalls, 4);
        QCOMPARE(engine.fields.value(QStringLiteral("Übernahmen.Nummer")), QStringLiteral("1"));
        QCOMPARE(engine.calls.count(QStringLiteral("end 0")), 2); // sub-table, then root
        binding.verbindungenschliessen();
    }

    void parentRow_isDefinedOnlyWhenUsed() {
        Station station;
        ScriptedEngine engine;
        ReportBinding binding(engine);
        binding.verbindungenoeffnen();
        Database db =
            Database::open(station.folder.path(QStringLiteral("kvt420.mdb")), Database::Mode::ReadOnly);
        const RowSet rows =
            binding.datensaetzelesen(db, QStringLiteral("SELECT * FROM \"Übernahmen\" WHERE \"Nummer\" = 4"));
        // With this one name in use, neither the delivery's number nor anything of its supplier
        // may be defined, although the row that was read contains both.
        engine.used = {QStringLiteral("Übernahmen.Gewicht")};
        binding.tabelledrucken(true, rows, QStringLiteral("Übernahmen"), {}, 0);
        QVERIFY(!engine.fields.contains(QStringLiteral("Übernahmen.Adresse@Adressen.LNummer:Name")));
        QVERIFY(!engine.fields.contains(QStringLiteral("Übernahmen.Nummer")));
        engine.used << QStringLiteral("Übernahmen.Adresse@Adressen.LNummer:Name");
        // The second run uses the same binding, so the question which fields are used has to be
        // asked again for each run and not remembered. Delivery 4 belongs to supplier 3, Maier.
        binding.tabelledrucken(true, rows, QStringLiteral("Übernahmen"), {}, 0);
        QCOMPARE(engine.fields.value(QStringLiteral("Übernahmen.Adresse@Adressen.LNummer:Name")),
                 QStringLiteral("Maier"));
        binding.verbindungenschliessen();
    }

    void listedrucken_walksTheRootTables_andShowsThePreview() {
        Station station;
        ScriptedEngine engine;
        engine.tables = {QStringLiteral("Adressen"), QStringLiteral("Übernahmen")};
        // The end of Adressen is answered with NextTable, which brings Übernahmen to the front.
        // The 0 after it ends the list.
        engine.endAnswers = {code::NextTable, 0};
        ReportBinding binding(engine);
        binding.verbindungenoeffnen();
        binding.setProjectPath(station.folder.path(QStringLiteral("x.lst")));
        const auto message = binding.listedrucken(Output::Preview, QStringLiteral("x"), true,
                                                  {QStringLiteral(" WHERE \"Nummer\" > ?"), {qint64(0)}});
        QVERIFY(!message);
        // Adressen rows with Nummer > 0: 2; Übernahmen: 5
        QCOMPARE(engine.printFieldsCalls, 7);
        const qsizetype end = engine.calls.indexOf(QStringLiteral("jobEnd"));
        QVERIFY(end > 0);
        // mid() compares everything from the end of the job onwards, so the order is fixed: the
        // job ends first, then the preview is shown, and its files are deleted last.
        QCOMPARE(engine.calls.mid(end), (QStringList{QStringLiteral("jobEnd"), QStringLiteral("preview"),
                                                     QStringLiteral("deletePreview")}));
    }

    void options_cancelled_endsWithoutPreview() {
        Station station;
        ScriptedEngine engine;
        engine.optionsAnswer = code::Cancelled;
        ReportBinding binding(engine);
        binding.verbindungenoeffnen();
        // Cancelling the options dialog is no error, so no message comes back. The job had already
        // been started, though, and must still be ended once.
        QVERIFY(!binding.listedrucken(Output::Options, QStringLiteral("x"), true, {}));
        QCOMPARE(engine.printFieldsCalls, 0);
        QCOMPARE(engine.calls.count(QStringLiteral("jobEnd")), 1);
        QVERIFY(!engine.calls.contains(QStringLiteral("preview")));
    }

    void printerSetup_printsNothing() {
        Station station;
        ScriptedEngine engine;
        ReportBinding binding(engine);
        binding.verbindungenoeffnen();
        QVERIFY(!binding.listedrucken(Output::PrinterSetup, QStringLiteral("x"), true, {}));
        QVERIFY(engine.calls.contains(QStringLiteral("printerSetup")));
        for (const QString& c : engine.calls)
            QVERIFY(!c.startsWith(QLatin1String("start")));
    }

    void export_setsFileAndFolder() {
        Station station;
        ScriptedEngine engine;
        ReportBinding binding(engine);
        binding.verbindungenoeffnen();
        // The name is used with its blanks and underscores and gets the ending ".PDF". The target
        // is the folder Exporte below the program folder.
        binding.listedrucken(Output::Pdf, QStringLiteral("Auswertung_Lieferungen Details_05_03_2024"), true,
                             {});
        QVERIFY(engine.calls.contains(
            QStringLiteral("Export.File=Auswertung_Lieferungen Details_05_03_2024.PDF")));
        QVERIFY(engine.calls.contains(QStringLiteral("Export.Path=") +
                                      QDir(station.folder.path()).filePath(QStringLiteral("Exporte"))));
        QVERIFY(!engine.calls.contains(QStringLiteral("preview")));
    }

    void projectList_data() {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("selected");
        QTest::newRow("remembered exists") << "Auswertung_Lieferungen Details"
                                           << "Auswertung_Lieferungen Details";
        QTest::newRow("remembered gone: first entry") << "Auswertung_Lieferungen Alt"
                                                      << "Auswertung_Lieferungen Datum";
    }
    void projectList() {
        QFETCH(QString, remembered);
        QFETCH(QString, selected);
        QTemporaryDir dir;
        // Two of the five files qualify. The ending in capitals, the label file and the project
        // with another beginning are left out, and the remaining names come sorted and without
        // their ending.
        for (const char* n :
             {"Auswertung_Lieferungen Details.lst", "Auswertung_Lieferungen Datum.lst",
              "Auswertung_Lieferungen Gross.LST", "Barcode.lbl", "Auswertung_Lieferanten Liste.lst"}) {
            QFile f(dir.filePath(QString::fromUtf8(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const ProjectListing l =
            listProjects(dir.path(), QStringLiteral("Auswertung_Lieferungen"), {}, remembered);
        QCOMPARE(l.names, (QStringList{QStringLiteral("Auswertung_Lieferungen Datum"),
                                       QStringLiteral("Auswertung_Lieferungen Details")}));
        // selected is an index into names. value() gives an empty string for an index outside the
        // list, so a wrong index fails the comparison instead of crashing.
        QCOMPARE(l.names.value(l.selected), selected);
    }

    void projectChoice_isRemembered() {
        berichtwahlspeichern(QStringLiteral("AusJournal"), QStringLiteral("Auswertung_Lieferungen Datum"));
        QCOMPARE(rememberedProject(QStringLiteral("AusJournal"), QStringLiteral("x")),
                 QStringLiteral("Auswertung_Lieferungen Datum"));
        // Nothing was saved under this key, so the second argument comes back as the default. It
        // also shows that the choice saved for AusJournal stays with that key.
        QCOMPARE(rememberedProject(QStringLiteral("AusdruckBarcode"), QStringLiteral("Barcode")),
                 QStringLiteral("Barcode"));
    }

private:
    // One folder for the whole run, so a choice saved by one test is still there for later ones.
    // It is removed together with the test object.
    QTemporaryDir m_config;
};

// Starts a core application without a GUI, so no test in this class may create a widget.
QTEST_GUILESS_MAIN(TestReportBinding)
#include "tst_reportbinding.moc"
