/*
 * Checks the delivery list model and the functions around it against a real database. A typical
 * test inserts rows through the station, refreshes a DeliveryListModel with a filter and a sort
 * order, and compares the numbers or cell texts it returns. Other tests call the functions for
 * deleting, supplier counting and status texts directly. init builds a new station before each
 * test run and cleanup removes it, so no rows carry over from one data row to the next.
 */
#include "ReceptionFixture.h"
#include "reception/DeliveryList.h"
#include "reception/StatusNames.h"

#include <QtTest>

using namespace kvt;

namespace {
// Collects the numbers in row order, so one comparison covers the choice of rows, their order and
// their count.
QList<qint64> numbers(const DeliveryListModel& model) {
    QList<qint64> n;
    for (int r = 0; r < model.rowCount(); ++r)
        n << model.nummerAt(r);
    return n;
}
} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row of
// that table. The _data slots run before init, while m_station is still null, so they must not
// touch the database.
class TestDeliveryList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filter_choosesTheDeliveriesOfTheChosenDateParts_data();
    void filter_choosesTheDeliveriesOfTheChosenDateParts();
    void sortOrder_followsTheClickedColumn_data();
    void sortOrder_followsTheClickedColumn();
    void supplierSort_isInGermanOrder();
    void grid_showsStoredFormats_data();
    void grid_showsStoredFormats();
    void model_readsRowsBeyondTheFirstPage();
    void firstRowWithNumberAtLeast_findsInListOrder();
    void keys_areReadInChunksInListOrder_data();
    void keys_areReadInChunksInListOrder();
    void deleteDelivery_returnsNumberOnlyOnce();
    void supplierCount_countsDifferentSuppliersOfTheHalfDay_data();
    void supplierCount_countsDifferentSuppliersOfTheHalfDay();
    void activeSupplier_leavesThePlaceholderOut();
    void statusLine_showsNameOrBareNumber();

private:
    std::unique_ptr<test::ReceptionStation> m_station;
};

// The spaces around the text for 25 are there to be trimmed by statusLine. The entry for 17 exists
// so that a test can show it is ignored.
void TestDeliveryList::init() {
    m_station = std::make_unique<test::ReceptionStation>(QList<CatalogueRow>{
        test::text("Allgemein", "Status", "25", "  Pumpe läuft  "),
        test::text("Allgemein", "Status", "17", "nicht gelistet"),
    });
}

// The old station has to go before init makes the next one. Assigning over a live pointer would
// construct the new station first, and the old destructor would then close the new connections and
// clear the new paths.
void TestDeliveryList::cleanup() {
    m_station.reset();
}

void TestDeliveryList::filter_choosesTheDeliveriesOfTheChosenDateParts_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QList<qint64>>("expected");
    // A 0 leaves that date part open, so three zeros choose the whole list. Number 7 is expected
    // nowhere, although its date fits this row and three others.
    QTest::newRow("all") << 0 << 0 << 0 << QList<qint64>{1, 2, 3, 4, 5, 6, 8};
    QTest::newRow("year") << 2024 << 0 << 0 << QList<qint64>{2, 3, 4, 5};
    QTest::newRow("year and month") << 2024 << 4 << 0 << QList<qint64>{2, 3};
    QTest::newRow("year, month and day") << 2024 << 4 << 30 << QList<qint64>{3};
    QTest::newRow("April of every year") << 0 << 4 << 0 << QList<qint64>{1, 2, 3, 6};
    QTest::newRow("day of every month") << 0 << 0 << 30 << QList<qint64>{3, 5};
    // Year and day without a month pick the 1st of any month in 2024: 20240401 and 20240501, hence
    // 2 and 4.
    QTest::newRow("year and day") << 2024 << 0 << 1 << QList<qint64>{2, 4};
    QTest::newRow("December 31st of the last year") << 2100 << 12 << 31 << QList<qint64>{8};
    QTest::newRow("year without deliveries") << 2030 << 0 << 0 << QList<qint64>{};
}

void TestDeliveryList::filter_choosesTheDeliveriesOfTheChosenDateParts() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QList<qint64>, expected);
    m_station->addDelivery(1, "20230415");
    m_station->addDelivery(2, "20240401");
    m_station->addDelivery(3, "20240430");
    m_station->addDelivery(4, "20240501");
    m_station->addDelivery(5, "20241130");
    m_station->addDelivery(6, "20250410");
    // Aktiv -1 keeps the row out of the list; its date, 2 April 2024, would otherwise pass the
    // year, the month and the April filters.
    m_station->addDelivery(7, "20240402", "080000", 1000, 1, -1); // hidden
    m_station->addDelivery(8, "21001231");
    DeliveryListModel model;
    model.refresh(m_station->db(), DeliveryFilter{year, month, day}, "Nummer");
    QCOMPARE(numbers(model), expected);
}

void TestDeliveryList::sortOrder_followsTheClickedColumn_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<qint64>>("expected");
    // Rows: (Nummer, DatumBeginn, ZeitBeginn, Gewicht, Adresse)
    QTest::newRow("Nummer") << "Nummer"
                            << "Nummer" << QList<qint64>{1, 2, 3, 4};
    // Numbers 2 and 1 share 2 April; 06:00 against 07:00 puts 2 first.
    QTest::newRow("Datum Beginn, then time") << "DatumBeginn"
                                             << "DatumBeginn" << QList<qint64>{4, 3, 2, 1};
    // Numbers 4 and 3 share 06:30:00, so the earlier date, 1 March, puts 4 first.
    QTest::newRow("Zeit Beginn, then date") << "ZeitBeginn"
                                            << "ZeitBeginn" << QList<qint64>{2, 4, 3, 1};
    QTest::newRow("Gewicht, ties by Nummer") << "Gewicht"
                                             << "Gewicht" << QList<qint64>{1, 3, 4, 2};
    QTest::newRow("Adr.Nr., ties by Nummer") << "AdresseNummer"
                                             << "AdresseNummer" << QList<qint64>{2, 3, 1, 4};
    QTest::newRow("Lieferant by name") << "AdresseBezeichnung"
                                       << "AdresseBezeichnung" << QList<qint64>{2, 3, 1, 4};
    // The column is given in lower case, but the order returned has the spelling "Gewicht".
    QTest::newRow("field names match without case") << "gewicht"
                                                    << "Gewicht" << QList<qint64>{1, 3, 4, 2};
}

void TestDeliveryList::sortOrder_followsTheClickedColumn() {
    QFETCH(QString, column);
    QFETCH(QString, order);
    QFETCH(QList<qint64>, expected);
    // Stored out of number order, so that ties broken by storage order would show.
    m_station->addDelivery(3, "20240401", "063000", 500, 2);
    m_station->addDelivery(2, "20240402", "060000", 900, 2);
    m_station->addDelivery(1, "20240402", "070000", 500, 3);
    m_station->addDelivery(4, "20240301", "063000", 700, 4);
    const std::optional<QString> chosen = sortOrderForColumn(column);
    // A failed QCOMPARE leaves the function, so chosen holds a value when it is dereferenced
    // below.
    QCOMPARE(chosen, std::optional<QString>(order));
    DeliveryListModel model;
    model.refresh(m_station->db(), DeliveryFilter{}, *chosen);
    QCOMPARE(numbers(model), expected);
}

// Umlauts sort with their base letter and case does not separate names. Plain byte order would put
// Zorn before abel and both Ö names at the end.
void TestDeliveryList::supplierSort_isInGermanOrder() {
    int n = 1;
    for (const char* name : {"Zorn", "Öttl", "abel", "Ohne", "Ökohof", "Abel"}) {
        const qint64 l = m_station->addDelivery(n++, "20240401");
        // addDelivery writes names of the form "Hof 1", so the wanted name is set afterwards,
        // using the LNummer it returned.
        Statement st = m_station->db().prepare(
            QStringLiteral("UPDATE \"Übernahmen\" SET \"AdresseBezeichnung\" = ? WHERE \"LNummer\" = ?"));
        st.bind(1, QString::fromUtf8(name)).bind(2, l);
        st.exec();
    }
    DeliveryListModel model;
    model.refresh(m_station->db(), DeliveryFilter{}, *sortOrderForColumn("AdresseBezeichnung"));
    // abel, Abel, Ohne, Ökohof, Öttl, Zorn
    QCOMPARE(numbers(model), (QList<qint64>{3, 6, 4, 5, 2, 1}));
}

void TestDeliveryList::grid_showsStoredFormats_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<qint64>("weightRaw");
    QTest::addColumn<QString>("weight");
    // Raw values carry four decimal places: 12345670000 is 1234567 kilograms.
    QTest::newRow("German groups with points") << 1 << qint64(12345670000) << "1.234.567";
    QTest::newRow("English groups with commas") << 2 << qint64(12345670000) << "1,234,567";
    // Raw 12345000 is 1234.5 and becomes 1.235; in the last row -15000 is -1.5 and becomes -2, so
    // halves move away from zero on both sides.
    QTest::newRow("half a kilogram rounds away from zero") << 1 << qint64(12345000) << "1.235";
    QTest::newRow("below a thousand") << 1 << qint64(9990000) << "999";
    QTest::newRow("negative") << 1 << qint64(-15000) << "-2";
}

void TestDeliveryList::grid_showsStoredFormats() {
    QFETCH(int, language);
    QFETCH(qint64, weightRaw);
    QFETCH(QString, weight);
    catalogue::setLanguage(language);
    m_station->addDelivery(7, "20240309", "063005");
    // No WHERE is needed, as the table holds just the row added above. The scale number 42 differs
    // from the 0 that addDelivery stores, so column 1 shows that it is really read.
    Statement st = m_station->db().prepare("UPDATE \"Übernahmen\" SET \"Gewicht\" = ?, \"IDWaage\" = 42");
    st.bind(1, Currency::fromRaw(weightRaw));
    st.exec();
    DeliveryListModel model;
    model.refresh(m_station->db(), DeliveryFilter{}, "Nummer");
    QStringList shown;
    // Going by columnCount makes the comparison fail if a column is added, dropped or moved.
    for (int c = 0; c < model.columnCount(); ++c)
        shown << model.index(0, c).data().toString();
    QCOMPARE(shown, (QStringList{"7", "42", "09.03.2024", "06:30:05", "09.03.2024", "06:30:05", weight, "1",
                                 "Hof 1", ""}));
    // The user role gives the database field name, the default role the title on display.
    QCOMPARE(model.headerData(6, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("Gewicht"));
    QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QStringLiteral("Adr.Nr."));
    // A failed comparison above skips this line; the next station sets language 1 again in its
    // constructor.
    catalogue::setLanguage(1);
}

void TestDeliveryList::model_readsRowsBeyondTheFirstPage() {
    // One transaction spares a separate commit for each of the many inserts.
    Transaction tx(m_station->db());
    const int count = DeliveryListModel::PageSize * 2 + 5;
    // The weight equals the number, so column 6 of row r must read r + 1. The expected text has no
    // group separators, which fits weights below 1000 only.
    for (int n = 1; n <= count; ++n)
        m_station->addDelivery(n, "20240101", QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')), n);
    tx.commit();
    DeliveryListModel model;
    model.refresh(m_station->db(), DeliveryFilter{}, "Nummer");
    QCOMPARE(model.rowCount(), count);
    // The last page first, then back to the first: each row shows its own data.
    for (int row : {count - 1, DeliveryListModel::PageSize, DeliveryListModel::PageSize - 1, 0})
        QCOMPARE(model.index(row, 6).data().toString(), QString::number(row + 1));
}

void TestDeliveryList::firstRowWithNumberAtLeast_findsInListOrder() {
    m_station->addDelivery(10, "20240103");
    m_station->addDelivery(20, "20240101");
    m_station->addDelivery(30, "20240102");
    DeliveryListModel model;
    model.refresh(m_station->db(), DeliveryFilter{}, "DatumBeginn"); // 20, 30, 10
    // The result is the first row in list order that reaches the number, not the closest number: 5
    // gives row 0 with 20, although 10 stands in row 2. If no row qualifies, the result is -1.
    QCOMPARE(model.firstRowWithNumberAtLeast(15), 0);
    QCOMPARE(model.firstRowWithNumberAtLeast(25), 1);
    QCOMPARE(model.firstRowWithNumberAtLeast(5), 0);
    QCOMPARE(model.firstRowWithNumberAtLeast(31), -1);
}

void TestDeliveryList::keys_areReadInChunksInListOrder_data() {
    QTest::addColumn<QString>("order");
    QTest::newRow("Nummer") << "Nummer";
    QTest::newRow("Gewicht") << "Gewicht";
}

// A list of more than two chunks of keys, with numbers missing, repeated and empty: every row, the
// jump to the last row, the position after an edit and the editor's stepping agree with the list
// read in one piece, whichever chunk is read first.
void TestDeliveryList::keys_areReadInChunksInListOrder() {
    QFETCH(QString, order);
    const int count = DeliveryListModel::KeyChunk * 2 + 7;
    {
        Transaction tx(m_station->db());
        for (int n = 1; n <= count; ++n)
            m_station->addDelivery(n % 97 == 0 ? n - 1 : n * 2, "20240101", "080000", (n * 7919) % 5000);
        m_station->db().exec("UPDATE \"Übernahmen\" SET \"Nummer\" = NULL WHERE \"LNummer\" IN (5, 3000)");
        tx.commit();
    }
    QList<qint64> whole, wholeNumbers;
    // The reference list uses the same orderBySql as the sort under test, and ifnull reads empty
    // numbers as 0.
    Statement st = m_station->db().prepare("SELECT \"LNummer\", ifnull(\"Nummer\", 0) FROM \"Übernahmen\" " +
                                           orderBySql(order));
    while (st.step()) {
        whole << st.int64(0);
        wholeNumbers << st.int64(1);
    }
    DeliveryListModel model;
    model.refresh(m_station->db(), DeliveryFilter{}, order);
    QCOMPARE(model.rowCount(), count);
    // Must stay ahead of the loop below, which reads from the top and would otherwise load the
    // earlier chunks first.
    QCOMPARE(model.lnummerAt(count - 1), whole.last()); // the last chunk before the middle one
    QList<qint64> shown;
    for (int r = 0; r < count; ++r)
        shown << model.lnummerAt(r);
    QCOMPARE(shown, whole);
    for (qint64 nummer : {qint64(-1), qint64(1), qint64(4096), qint64(4097), qint64(9000), qint64(99999)}) {
        // A plain scan gives the expected row and stays at -1 if no number is large enough. For -1
        // that is row 0, since empty numbers count as 0; for 1 the empty ones are passed over.
        int expected = -1;
        for (int r = 0; r < count && expected < 0; ++r)
            if (wholeNumbers[r] >= nummer)
                expected = r;
        QCOMPARE(model.firstRowWithNumberAtLeast(nummer), expected);
    }
    // The second argument is a guess at the row; a right guess and a wrong one must give the same
    // answer. Index 3000 requires a list longer than 3000 rows. A key that does not exist gives
    // -1.
    QCOMPARE(model.rowOf(whole[3000], 3000), 3000);
    QCOMPARE(model.rowOf(whole[3000], 17), 3000); // a wrong hint: searched
    QCOMPARE(model.rowOf(-5), -1);
}

void TestDeliveryList::deleteDelivery_returnsNumberOnlyOnce() {
    const qint64 keep = m_station->addDelivery(1, "20240101");
    const qint64 gone = m_station->addDelivery(2, "20240101");
    // Deletion goes by LNummer but returns the Nummer, here 2. The second call finds no row and
    // returns nullopt, so a caller cannot get the same number back twice.
    QCOMPARE(deleteDelivery(m_station->db(), gone), std::optional<qint64>(2));
    QCOMPARE(deleteDelivery(m_station->db(), gone), std::nullopt);
    DeliveryListModel model;
    model.refresh(m_station->db(), DeliveryFilter{}, "Nummer");
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.lnummerAt(0), keep);
}

void TestDeliveryList::supplierCount_countsDifferentSuppliersOfTheHalfDay_data() {
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("expected");
    QTest::newRow("11:59:59 counts the morning") << QTime(11, 59, 59) << 2;
    QTest::newRow("12:00:00 counts the afternoon") << QTime(12, 0, 0) << 3;
    // The time picks a half day, not an upper limit: at midnight the deliveries from 06:00 on are
    // already counted.
    QTest::newRow("midnight counts the morning") << QTime(0, 0, 0) << 2;
}

void TestDeliveryList::supplierCount_countsDifferentSuppliersOfTheHalfDay() {
    QFETCH(QTime, now);
    QFETCH(int, expected);
    // Morning: suppliers 1 (twice) and 2; afternoon from 12:00:00 on: 1, 3 and 4.
    m_station->addDelivery(1, "20240305", "060000", 10, 1);
    m_station->addDelivery(2, "20240305", "070000", 10, 2);
    m_station->addDelivery(3, "20240305", "115959", 10, 1);
    m_station->addDelivery(4, "20240305", "120000", 10, 1);
    m_station->addDelivery(5, "20240305", "130000", 10, 3);
    m_station->addDelivery(6, "20240305", "235959", 10, 4);
    // Suppliers 5 and 6 occur on no other day, so a row slipping in from a neighbouring date would
    // raise one of the counts.
    m_station->addDelivery(7, "20240304", "130000", 10, 5); // yesterday
    m_station->addDelivery(8, "20240306", "080000", 10, 6); // tomorrow
    QCOMPARE(supplierCountHalfDay(m_station->db(), QDateTime(QDate(2024, 3, 5), now)), expected);
}

void TestDeliveryList::activeSupplier_leavesThePlaceholderOut() {
    QVERIFY(!hasActiveSupplier(m_station->db()));
    // An address with Aktiv 0 does not count; the update below changes nothing but this flag, and
    // the answer turns to true.
    m_station->db().exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Aktiv\") VALUES (5, 'Hof', 0)");
    QVERIFY(!hasActiveSupplier(m_station->db()));
    m_station->db().exec("UPDATE \"Adressen\" SET \"Aktiv\" = 1 WHERE \"Nummer\" = 5");
    QVERIFY(hasActiveSupplier(m_station->db()));
}

void TestDeliveryList::statusLine_showsNameOrBareNumber() {
    statusbezeichnungen();
    // The number stands between two spaces and the trimmed name follows. Without a name the second
    // space remains, as in " 99 ".
    QCOMPARE(statusLine(25), QStringLiteral(" 25 Pumpe läuft"));
    // 17 is no named state: a catalogue row for it is not read.
    QCOMPARE(statusLine(17), QStringLiteral(" 17 "));
    QCOMPARE(statusLine(0), QStringLiteral(" 0 "));
    QCOMPARE(statusLine(99), QStringLiteral(" 99 "));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestDeliveryList)
#include "tst_deliverylist.moc"
