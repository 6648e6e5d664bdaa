/*
 * Checks how a station's settings row is loaded into Konfiguration: the defaults of a fresh
 * template, and what NULL, overlong, fractional, too large or absent fields do to the struct. init
 * gives every test a newly built k.mdb with an open connection in m_db. A test then changes single
 * columns through set and reads the row back with einstellungenladen, whose result is empty on
 * success and holds an error otherwise. The test for an absent column builds a second database in
 * the same folder instead.
 */
#include "TestSupport.h"
#include "database/Configuration.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Template.h"

#include <QtTest>

using namespace kvt;

class TestConfiguration : public QObject {
    Q_OBJECT
private slots:
    void init();
    void template_loadsStationDefaults();
    void nullFields_areSkippedAndKeepTheirValue();
    void asZeit_isPaddedOrCutToSixCharacters_data();
    void asZeit_isPaddedOrCutToSixCharacters();
    void smallIntegerField_isReadAsSixteenBits();
    void missingField_stopsLoadingWithAnError();
    void caption_showsVersionAndFixedDate();

private:
    void set(const QString& field, const QVariant& value);
    // Declared before m_db so that it is destroyed after it: the connection closes before the
    // folder with its file is removed.
    QTemporaryDir m_dir;
    Database m_db;
};

// Runs before every test and every data row, so a value written by one row cannot reach the next.
// The connection is closed first because its file is then deleted and built anew.
void TestConfiguration::init() {
    m_db.close();
    QFile::remove(m_dir.filePath("k.mdb"));
    createStationTemplate(m_dir.filePath("k.mdb"));
    m_db = Database::open(m_dir.filePath("k.mdb"), Database::Mode::ReadWrite);
}

// Writes one column of the settings row. The column name has to be spliced in as a quoted
// identifier, since SQL parameters stand for values only. There is no WHERE, so this relies on the
// table holding a single row.
void TestConfiguration::set(const QString& field, const QVariant& value) {
    Statement st = m_db.prepare(QStringLiteral("UPDATE \"Einstellungen\" SET %1 = ?").arg(quoted(field)));
    // Asked before the types, because an empty QVariant matches neither text nor double and would
    // end up as the number 0 in the last branch.
    if (value.isNull())
        st.bindNull(1);
    else if (value.typeId() == QMetaType::QString)
        st.bind(1, value.toString());
    else if (value.typeId() == QMetaType::Double)
        st.bind(1, value.toDouble());
    else
        st.bind(1, value.toLongLong());
    st.exec();
}

void TestConfiguration::template_loadsStationDefaults() {
    Konfiguration k;
    QVERIFY(!einstellungenladen(m_db, k));
    QCOMPARE(k.Waage, qint16(0));
    QCOMPARE(k.Wartezeitgrundtakt, 250);
    QCOMPARE(k.Kalibrierfaktor, Currency::fromWhole(100));
    QCOMPARE(k.Maxlieferung, Currency::fromWhole(2800));
    QCOMPARE(k.Probewartezeit, 120);
    QCOMPARE(k.Probenummerlänge, qint16(11));
    QCOMPARE(k.ASZeit[0], QStringLiteral("000000"));
    QCOMPARE(k.Probenahmeaktiv, qint16(1));
    // As the upgrade writes it, so a new and an upgraded station agree.
    QCOMPARE(k.ComPortDosierpumpe, qint16(1));
}

void TestConfiguration::nullFields_areSkippedAndKeepTheirValue() {
    set("Name", QVariant());
    set("Laufzeitpumpe", QVariant());
    set("Anschrift1", QStringLiteral("  Hof 3  "));
    Konfiguration k;
    // Both members start with values that differ from the defaults, so the checks can tell an
    // emptied member from an untouched one.
    k.Name = "old";
    k.Laufzeitpumpe = 77;
    QVERIFY(!einstellungenladen(m_db, k));
    QCOMPARE(k.Name, QString());   // texts are emptied before reading
    QCOMPARE(k.Laufzeitpumpe, 77); // numbers keep the old value
    QCOMPARE(k.Anschrift1, QStringLiteral("Hof 3"));
    QCOMPARE(k.Wartezeitrührwerk, 60); // later fields still load
}

void TestConfiguration::asZeit_isPaddedOrCutToSixCharacters_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("four") << "8300"
                          << "8300  ";
    QTest::newRow("six") << "023000"
                         << "023000";
    QTest::newRow("eight") << "02300099"
                           << "023000";
    QTest::newRow("empty") << ""
                           << "      ";
}

void TestConfiguration::asZeit_isPaddedOrCutToSixCharacters() {
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    set("ASZeit1", stored);
    Konfiguration k;
    QVERIFY(!einstellungenladen(m_db, k));
    QCOMPARE(k.ASZeit[0], loaded);
}

void TestConfiguration::smallIntegerField_isReadAsSixteenBits() {
    set("Probewartezeit", 90.5);
    set("Durchschnittswerte", 70000);
    Konfiguration k;
    QVERIFY(!einstellungenladen(m_db, k));
    // 90.5 becomes 91. Rounding halves to the even neighbour would give 90, so this value tells
    // the two rules apart.
    QCOMPARE(k.Probewartezeit, 91);
    // Only the low sixteen bits survive: 70000 - 65536 = 4464.
    QCOMPARE(k.Durchschnittswerte, qint16(70000 - 65536));
}

void TestConfiguration::missingField_stopsLoadingWithAnError() {
    // A database whose upgrade stopped before Maxlieferung: loading stops there.
    m_db.close();
    QFile::remove(m_dir.filePath("old.mdb"));
    Database old = Database::open(m_dir.filePath("old.mdb"), Database::Mode::Create);
    // At mark 8 the table lacks Maxlieferung but already has COMPortschloss, so the insert can
    // fill a field that is read after the gap.
    schema::createTables(old, 8);
    old.exec("INSERT INTO \"Einstellungen\" (\"Name\", \"Waage\", \"Stabilsignal\", \"Kalibrierfaktor\", "
             "\"COMPortschloss\") VALUES ('Hof', 2, 1, 99.5, 4)");
    Konfiguration k;
    // A value of its own, to show below that the failing field leaves the member alone.
    k.Maxlieferung = Currency::fromWhole(5);
    const auto err = einstellungenladen(old, k);
    QVERIFY(err.has_value());
    QVERIFY(err->message().contains("Maxlieferung"));
    QCOMPARE(k.Name, QStringLiteral("Hof"));
    QCOMPARE(k.Waage, qint16(2));
    QCOMPARE(k.Stabilsignal, qint16(1));
    // Raw amounts count ten-thousandths, so the stored 99.5 is 995000.
    QCOMPARE(k.Kalibrierfaktor, Currency::fromRaw(995000));
    QCOMPARE(k.Maxlieferung, Currency::fromWhole(5));
    QCOMPARE(k.COMPortschloss, qint16(0)); // after the failing field: not read
}

void TestConfiguration::caption_showsVersionAndFixedDate() {
    QCOMPARE(programCaption(), QStringLiteral("KVT 420; 2019.0.1 - 05.04.2016"));
}

QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
