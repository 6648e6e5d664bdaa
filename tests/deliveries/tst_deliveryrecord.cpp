// The delivery editor's logic without its window: numbering, saving, the supplier search and
// check, the field formats and the correction and deletion trails.
#include "DeliveryFixture.h"
#include "deliveries/DeliveryFields.h"
#include "deliveries/DeliveryRecord.h"
#include "deliveries/SupplierChoice.h"

#include <QtTest>

using namespace kvt;

namespace {

// Language 1 is also the catalogue language the station sets, so the number formats and texts
// expected below belong together.
const QLocale German = languageLocale(1);

// Stands for what a user typed into the editor. The key, the start and end weights and the end
// date stay at their defaults, so a test that changes an existing row must set lnummer itself. The
// code is the one of supplier 2 whatever supplierNummer is.
DeliveryRecord editorValues(test::DeliveryStation& s, qint64 nummer, qint64 supplierNummer,
                            const QString& name = QString()) {
    DeliveryRecord r;
    r.nummer = nummer;
    r.datumBeginn = "20240305";
    r.zeitBeginn = "140709";
    r.gewicht = Currency::fromWhole(800);
    // The blanks are deliberate input: the saved value is expected to be "P-1".
    r.probeNummer = " P-1 ";
    r.adresse = s.supplierKey(supplierNummer);
    r.adresseNummer = supplierNummer;
    // Only a null name falls back to the default; an empty but non-null one would be kept.
    r.bezeichnung = name.isNull() ? QStringLiteral("Hof Berger") : name;
    r.code = "CODE0002";
    return r;
}

QStringList shownTexts(const QList<Supplier>& list) {
    QStringList texts;
    for (const Supplier& s : list)
        texts << suppliers::shownText(s);
    return texts;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
// calling it once per row. Tests that need a database build their own station inside the slot, so
// rows cannot influence each other.
class TestDeliveryRecord : public QObject {
    Q_OBJECT
private slots:
    void nextNumber_isHighestPlusOne_data();
    void nextNumber_isHighestPlusOne();
    void newSave_withExistingNumber_isRefusedAndStoresNothing_data();
    void newSave_withExistingNumber_isRefusedAndStoresNothing();
    void changeSave_allowsAnyNumber_andKeepsScaleIdentifier();
    void save_padsOrCutsSupplierName_data();
    void save_padsOrCutsSupplierName();
    void save_refusedByDatabase_writesNothing_data();
    void save_refusedByDatabase_writesNothing();
    void changeSave_ofVanishedDelivery_failsWithoutWriting();
    void correctionTrail_listsChangedFieldsOnly();
    void deletionTrail_recordsTheRow();
    void offered_leavesOutInactiveAndPlaceholder_keepsDeliverysOwn();
    void byNamePrefix_takesTypedTextLiterally_data();
    void byNamePrefix_takesTypedTextLiterally();
    void find_byNameThenLeadingNumber_data();
    void find_byNameThenLeadingNumber();
    void numberAndWeight_limits_data();
    void numberAndWeight_limits();
    void dateAndTime_typedForms_data();
    void dateAndTime_typedForms();
};

void TestDeliveryRecord::nextNumber_isHighestPlusOne_data() {
    QTest::addColumn<QList<qint64>>("numbers");
    QTest::addColumn<qint64>("proposed");
    QTest::newRow("no deliveries") << QList<qint64>{} << qint64(1);
    // The gap from 8 to 11 is not filled: the highest number, 12, decides.
    QTest::newRow("1..7 and 12") << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 12} << qint64(13);
    // Insertion order is irrelevant: 40 is stored first and still counts as the highest.
    QTest::newRow("unordered") << QList<qint64>{40, 3, 17} << qint64(41);
}

void TestDeliveryRecord::nextNumber_isHighestPlusOne() {
    QFETCH(QList<qint64>, numbers);
    QFETCH(qint64, proposed);
    test::DeliveryStation s;
    for (qint64 n : numbers)
        s.addDelivery(n);
    QCOMPARE(delivery::nextNumber(s.db()), proposed);
}

void TestDeliveryRecord::newSave_withExistingNumber_isRefusedAndStoresNothing_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("hiddenAktiv");
    QTest::newRow("new") << int(EditMode::New) << 1;
    QTest::newRow("copy") << int(EditMode::Copy) << 1;
    // A hidden delivery still owns its number.
    QTest::newRow("copy, hidden row") << int(EditMode::Copy) << -1;
}

// Saves twice on one station: first with the taken number 3, then with the free number 4. The
// second save shows that the refusal came from the number alone and left the connection usable.
void TestDeliveryRecord::newSave_withExistingNumber_isRefusedAndStoresNothing() {
    QFETCH(int, mode);
    QFETCH(int, hiddenAktiv);
    test::DeliveryStation s;
    s.addDelivery(3, 1, 1000, QString(), hiddenAktiv);
    const delivery::SaveOutcome outcome = delivery::save(s.db(), EditMode(mode), editorValues(s, 3, 2));
    QCOMPARE(outcome.result, delivery::SaveResult::NumberExists);
    // The count is still the one row added above, so the refused save inserted nothing.
    QCOMPARE(s.deliveryCount(), 1);

    const delivery::SaveOutcome fresh = delivery::save(s.db(), EditMode(mode), editorValues(s, 4, 2));
    QCOMPARE(fresh.result, delivery::SaveResult::Saved);
    QCOMPARE(s.column(fresh.lnummer, "Nummer"), QString("4"));
    // Rows from addDelivery() carry status 1; a row saved by the editor carries 0.
    QCOMPARE(s.column(fresh.lnummer, "Status"), QString("0"));
    QCOMPARE(s.column(fresh.lnummer, "ProbeNummer"), QString("P-1"));
    QCOMPARE(s.column(fresh.lnummer, "Code"), QString("CODE0002"));
    QVERIFY(s.column(fresh.lnummer, "IDWaage").isEmpty()); // not set by the editor
}

// Unlike a new save, a change may take a number that another delivery already has. The row
// numbered 2 is renumbered to 1, after which two rows share number 1.
void TestDeliveryRecord::changeSave_allowsAnyNumber_andKeepsScaleIdentifier() {
    test::DeliveryStation s;
    s.addDelivery(1);
    const qint64 key = s.addDelivery(2, 1, 1000);
    DeliveryRecord values = editorValues(s, 1, 2);
    // The key selects the row to change; the number cannot, since it is itself one of the changed
    // values.
    values.lnummer = key;
    const delivery::SaveOutcome outcome = delivery::save(s.db(), EditMode::Change, values);
    QCOMPARE(outcome.result, delivery::SaveResult::Saved);
    // QVERIFY leaves the test on failure, so the optional is not dereferenced when empty.
    QVERIFY(outcome.before);
    // The outcome carries the row as it was before the update, hence the old number 2 and not 1.
    QCOMPARE(outcome.before->nummer, qint64(2));
    QCOMPARE(s.deliveryCount(), 2);
    QCOMPARE(s.column(key, "Nummer"), QString("1"));
    // 4711 was written by addDelivery() and is not part of the editor's values, so the update has
    // to leave that column alone.
    QCOMPARE(s.column(key, "IDWaage"), QString("4711"));
    QCOMPARE(s.column(key, "Status"), QString("0"));
    // The row began with 5000 and 6000; the editor values hold no start or end weight, and both
    // columns end at 0 while the net weight becomes 800.
    QCOMPARE(s.column(key, "GewichtBeginn").toDouble(), 0.0);
    QCOMPARE(s.column(key, "GewichtEnde").toDouble(), 0.0);
    QCOMPARE(s.column(key, "Gewicht").toDouble(), 800.0);
    QCOMPARE(s.column(key, "AdresseNummer"), QString("2"));
}

// The stored name is exactly 30 characters wide: "Hof Berger" has 10 and gains 20 blanks, while
// the long name is cut after "No".
void TestDeliveryRecord::save_padsOrCutsSupplierName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::newRow("short") << "Hof Berger"
                           << "Hof Berger                    ";
    QTest::newRow("long") << "Milchhof Oberer Wiesengrund Nord 12"
                          << "Milchhof Oberer Wiesengrund No";
    // "Größer" is 6 characters but 8 bytes in UTF-8, so counting bytes would add 22 blanks instead
    // of 24.
    QTest::newRow("umlauts count as one") << "Größer" << QString("Größer").leftJustified(30);
}

void TestDeliveryRecord::save_padsOrCutsSupplierName() {
    QFETCH(QString, name);
    QFETCH(QString, stored);
    test::DeliveryStation s;
    const delivery::SaveOutcome outcome = delivery::save(s.db(), EditMode::New, editorValues(s, 1, 2, name));
    QCOMPARE(s.column(outcome.lnummer, "AdresseBezeichnung"), stored);
}

void TestDeliveryRecord::save_refusedByDatabase_writesNothing_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("new") << int(EditMode::New);
    QTest::newRow("change") << int(EditMode::Change);
}

// The New row runs into the insert trigger and the Change row into the update trigger. In both
// cases the error must reach the caller as DbError and the existing row must keep its old values.
void TestDeliveryRecord::save_refusedByDatabase_writesNothing() {
    QFETCH(int, mode);
    test::DeliveryStation s;
    const qint64 key = s.addDelivery(1, 1, 1000);
    s.refuseWrites();
    // Number 9 is free, so the save gets past the check for existing numbers and fails only at the
    // write.
    DeliveryRecord values = editorValues(s, 9, 2);
    values.lnummer = key;
    QVERIFY_THROWS_EXCEPTION(DbError, delivery::save(s.db(), EditMode(mode), values));
    QCOMPARE(s.deliveryCount(), 1);
    QCOMPARE(s.column(key, "Nummer"), QString("1"));
    QCOMPARE(s.column(key, "Gewicht").toDouble(), 1000.0);
    // The transaction is closed: the next statement runs.
    s.db().exec("DROP TRIGGER \"refuse_insert\"");
}

// An UPDATE that matches no row is no error in SQL, so save() has to notice the missing row
// itself. The final count of 0 shows that it does not insert the delivery again either.
void TestDeliveryRecord::changeSave_ofVanishedDelivery_failsWithoutWriting() {
    test::DeliveryStation s;
    const qint64 key = s.addDelivery(1);
    s.db().exec("DELETE FROM \"Übernahmen\"");
    DeliveryRecord values = editorValues(s, 1, 2);
    values.lnummer = key;
    QVERIFY_THROWS_EXCEPTION(DbError, delivery::save(s.db(), EditMode::Change, values));
    QCOMPARE(s.deliveryCount(), 0);
}

void TestDeliveryRecord::correctionTrail_listsChangedFieldsOnly() {
    test::DeliveryStation s;
    const qint64 key = s.addDelivery(3, 1, 1000);
    // Dereferenced without a check because the row was inserted just above.
    const DeliveryRecord before = *delivery::read(s.db(), key);
    DeliveryRecord after = before;
    after.status = 0;
    // addDelivery() stored 5000 and 5000 + 1000, which explains the 5.000 and 6.000 in the
    // expected lines.
    after.gewichtBeginn = after.gewichtEnde = Currency();
    after.bezeichnung = before.bezeichnung.leftJustified(30); // padding alone is no change
    QCOMPARE(delivery::correctionTrail(before, after, German),
             QStringList({"            Gewicht Beginn: 5.000 kg → 0 kg",
                          "            Gewicht Ende: 6.000 kg → 0 kg", "            Status: 1 → 0"}));

    // These changes come on top of the earlier ones, so the trail still holds the start weight,
    // end weight and status lines as well.
    after.gewicht = Currency::fromWhole(1200);
    after.datumEnde.clear();
    after.adresseNummer = 2;
    after.bezeichnung = "Hof Berger";
    const QStringList lines = delivery::correctionTrail(before, after, German);
    // Only the first three lines are compared. They follow the trail's own field order, supplier
    // before weight before end date, not the order of the assignments above. Number and name of
    // the supplier share one line, and a cleared date is shown as "(leer)".
    QCOMPARE(lines.mid(0, 3), QStringList({"            Lieferant: 1 Hof Anger → 2 Hof Berger",
                                           "            Gewicht: 1.000 kg → 1.200 kg",
                                           "            Datum Ende: 01.03.2024 → (leer)"}));
    QVERIFY(delivery::correctionTrail(before, before, German).isEmpty());
}

// Checks the text lines first, then that logTrail() writes them to the log, and last that reading
// an unknown key gives no record.
void TestDeliveryRecord::deletionTrail_recordsTheRow() {
    test::DeliveryStation s;
    const qint64 key = s.addDelivery(12, 5, 12345, "P-77");
    const std::optional<DeliveryRecord> row = delivery::read(s.db(), key);
    QVERIFY(row);
    QCOMPARE(delivery::deletionTrail(*row, German),
             QStringList({"            Nummer: 12", "            Lieferant: 5 Hof Eder",
                          "            Gewicht: 12.345 kg", "            Beginn: 01.03.2024 08:00:00",
                          "            Ende: 01.03.2024 08:15:00", "            Probenummer: P-77"}));
    delivery::logTrail(delivery::deletionTrail(*row, German));
    // The trail has six lines and was logged last, so it starts six lines before the end of the
    // log; its first two lines are compared.
    QCOMPARE(s.logLines().mid(s.logLines().size() - 6, 2),
             QStringList({"            Nummer: 12", "            Lieferant: 5 Hof Eder"}));
    QVERIFY(!delivery::read(s.db(), key + 100));
}

void TestDeliveryRecord::offered_leavesOutInactiveAndPlaceholder_keepsDeliverysOwn() {
    test::DeliveryStation s;
    // Numbers are right-aligned to four places, so 1 gets three leading blanks and 1000 none. The
    // inactive supplier 7 is missing here.
    QCOMPARE(shownTexts(suppliers::offered(s.db())),
             QStringList({"  1 Hof Anger", "  2 Hof Berger", "  5 Hof Eder", "1000 Großhof Tausend"}));
    // Passing the key of the delivery's own supplier brings 7 back although it is inactive, in its
    // place by number and not at the end.
    QCOMPARE(shownTexts(suppliers::offered(s.db(), s.supplierKey(7))),
             QStringList({"  1 Hof Anger", "  2 Hof Berger", "  5 Hof Eder", "  7 Hof Gruber",
                          "1000 Großhof Tausend"}));
    // The placeholder has number 0 and follows the same rule: it is offered only when its key is
    // passed, and then comes first.
    QCOMPARE(suppliers::offered(s.db(), s.supplierKey(0)).first().name, QString("nicht zugeordnet"));
}

void TestDeliveryRecord::byNamePrefix_takesTypedTextLiterally_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("found");
    // "Hof_Zehn" does not match because its fourth character is an underscore, and "Hof Gruber" is
    // missing because it is inactive.
    QTest::newRow("prefix") << "Hof " << QStringList{"Hof Anger", "Hof Berger", "Hof Eder"};
    QTest::newRow("letters in either case") << "hof b" << QStringList{"Hof Berger"};
    QTest::newRow("percent is no wildcard") << "%" << QStringList{"%Hof"};
    // As a LIKE wildcard the underscore would stand for any character and also find "Hof Anger",
    // "Hof Berger" and "Hof Eder".
    QTest::newRow("underscore is no wildcard") << "Hof_" << QStringList{"Hof_Zehn"};
    QTest::newRow("quote") << "O'" << QStringList{"O'Brien"};
    QTest::newRow("inactive left out") << "Hof G" << QStringList{};
    QTest::newRow("placeholder left out") << "nicht" << QStringList{};
    // SQLite's built-in LIKE and lower() fold only ASCII letters, so umlauts need handling of
    // their own. The result is in number order, 23 before 24; by name "Ökohof" would come first.
    QTest::newRow("umlaut in either case") << "ö" << QStringList{"Öttl", "Ökohof"};
    QTest::newRow("capital umlaut") << "ÖK" << QStringList{"Ökohof"};
}

void TestDeliveryRecord::byNamePrefix_takesTypedTextLiterally() {
    QFETCH(QString, prefix);
    QFETCH(QStringList, found);
    test::DeliveryStation s;
    // The awkward names are added here and not in the fixture, so other tests keep their short
    // supplier lists.
    s.addSupplier(20, "%Hof", "C20");
    s.addSupplier(21, "Hof_Zehn", "C21");
    s.addSupplier(22, "O'Brien", "C22");
    s.addSupplier(23, "Öttl", "C23");
    s.addSupplier(24, "Ökohof", "C24");
    QStringList names;
    for (const Supplier& sup : suppliers::byNamePrefix(s.db(), prefix))
        names << sup.name;
    QCOMPARE(names, found);
}

void TestDeliveryRecord::find_byNameThenLeadingNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("nummer"); // -1: none
    QTest::newRow("number typed") << "5" << qint64(5);
    // This is the form shownText() produces; no name equals it, so the leading 5 decides.
    QTest::newRow("shown text") << "  5 Hof Eder" << qint64(5);
    QTest::newRow("full name") << "Hof Berger" << qint64(2);
    QTest::newRow("name with blanks around") << "  Hof Berger " << qint64(2);
    QTest::newRow("four-digit number") << "1000 Großhof Tausend" << qint64(1000);
    // The whole text is compared with the names first, which finds supplier 3000. Taking the
    // leading 3 first would find nothing, as no supplier in the list has number 3.
    QTest::newRow("name that begins with a number") << "3 Linden" << qint64(3000);
    QTest::newRow("unknown name") << "Hof Zander" << qint64(-1);
    QTest::newRow("unknown number") << "6" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
}

void TestDeliveryRecord::find_byNameThenLeadingNumber() {
    QFETCH(QString, typed);
    QFETCH(qint64, nummer);
    // find() works on a list in memory, so no station is needed. 1, 100 and 1000 are all present,
    // which would expose a match on only part of the typed number.
    const QList<Supplier> list = {{11, 1, "Hof Anger", "A", 1},          {12, 2, "Hof Berger", "B", 1},
                                  {13, 5, "Hof Eder", "E", 1},           {14, 100, "Hundert", "H", 1},
                                  {15, 1000, "Großhof Tausend", "T", 1}, {16, 3000, "3 Linden", "L", 1}};
    const std::optional<Supplier> found = suppliers::find(list, typed);
    QCOMPARE(found ? found->nummer : qint64(-1), nummer);
}

// Each text goes through both parsers. Delivery numbers run from 1 to 999.999, whereas weights may
// be zero or negative and reach down to -99.999.999. In the German locale the point groups digits
// and the comma starts decimals, so "12,5" is a fraction and neither parser takes it.
void TestDeliveryRecord::numberAndWeight_limits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("weight");
    QTest::newRow("0") << "0" << false << true;
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("999.999 grouped") << "999.999" << true << true;
    QTest::newRow("1.000.000") << "1.000.000" << false << true;
    QTest::newRow("negative") << "-250" << false << true;
    QTest::newRow("lowest weight") << "-99.999.999" << false << true;
    QTest::newRow("below lowest weight") << "-100.000.000" << false << false;
    QTest::newRow("above highest weight") << "100000000" << false << false;
    QTest::newRow("fraction") << "12,5" << false << false;
    QTest::newRow("letters") << "12abc" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

// Only acceptance is compared here, not the parsed value.
void TestDeliveryRecord::numberAndWeight_limits() {
    QFETCH(QString, typed);
    QFETCH(bool, number);
    QFETCH(bool, weight);
    QCOMPARE(delivery::parseNumber(typed, German).has_value(), number);
    QCOMPARE(delivery::parseWeight(typed, German).has_value(), weight);
}

void TestDeliveryRecord::dateAndTime_typedForms_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("full date") << "05.03.2024"
                               << "20240305"
                               << "";
    // The two-digit year 24 is read as 2024.
    QTest::newRow("short date") << "5.3.24"
                                << "20240305"
                                << "";
    // Eight digits are a date and not a time; the six digits of "140709" further down are the
    // reverse case.
    QTest::newRow("stored date") << "20240305"
                                 << "20240305"
                                 << "";
    // An impossible day is refused and does not roll over into March.
    QTest::newRow("30 February") << "30.02.2024"
                                 << ""
                                 << "";
    QTest::newRow("full time") << "08:05:09"
                               << ""
                               << "080509";
    // Missing seconds become 00, and the one-digit hour is padded to two digits.
    QTest::newRow("hours and minutes") << "8:05"
                                       << ""
                                       << "080500";
    QTest::newRow("stored time") << "140709"
                                 << ""
                                 << "140709";
    QTest::newRow("hour 25") << "25:00:00"
                             << ""
                             << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

// value_or() turns a refused text into an empty one, so an empty expected column means that no
// date or no time came out.
void TestDeliveryRecord::dateAndTime_typedForms() {
    QFETCH(QString, typed);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QCOMPARE(delivery::parseDate(typed).value_or(QString()), date);
    QCOMPARE(delivery::parseTime(typed).value_or(QString()), time);
    // Converts the stored form back to display text. The fixed expectation works because every row
    // that gives a date gives 5 March 2024; a row with another day would need its own expected
    // text.
    if (!date.isEmpty())
        QCOMPARE(delivery::dateText(date), QString("05.03.2024"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestDeliveryRecord)
#include "tst_deliveryrecord.moc"
