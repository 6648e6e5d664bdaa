/*
 * Checks the settings functions that parse numbers, read and write the backup time, vet a backup
 * folder and save the settings record. The first three run from tables: a slot ending in _data
 * fills the rows, and the slot of the same name without that ending runs once per row, fetching
 * each column by name. The save test needs no table and works on a database file in its own
 * station folder.
 */
#include "TestSupport.h"
#include "core/MessageTitles.h"
#include "database/Database.h"
#include "settings/SettingsRecord.h"

#include <QtTest>

using namespace kvt;

class TestSettingsRecord : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the two slots by name, so rename both together or the test loses its rows.
    void parseNumber_readsTheStationsNumbers_data();
    void parseNumber_readsTheStationsNumbers();
    void backupTime_readsSixDigitsAndFallsBackToMidnight_data();
    void backupTime_readsSixDigitsAndFallsBackToMidnight();
    void backupFolder_refusesTheProgramFolderAndKeepsTheFieldWhenNothingIsChosen_data();
    void backupFolder_refusesTheProgramFolderAndKeepsTheFieldWhenNothingIsChosen();
    void save_withoutSettingsRow_failsAndWritesNothing();
};

void TestSettingsRecord::parseNumber_readsTheStationsNumbers_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    // Raw values count ten-thousandths, so "99,5" is expected as 995000.
    QTest::addColumn<qint64>("raw"); // -1: rejected
    QTest::newRow("German thousands") << 1 << "1.234" << 0 << qint64(12340000);
    QTest::newRow("German decimals") << 1 << "99,5" << 2 << qint64(995000);
    // Rounding comes before scaling: 80,006 becomes 80,01 and then 800100, not 800060.
    QTest::newRow("rounded to two decimals") << 1 << "80,006" << 2 << qint64(800100);
    // With no decimals allowed a fraction is refused, not rounded to 12 or 13.
    QTest::newRow("fraction in a whole-number field") << 1 << "12,5" << 0 << qint64(-1);
    QTest::newRow("blanks around") << 1 << " 64 " << 0 << qint64(640000);
    QTest::newRow("English thousands") << 2 << "1,234.50" << 2 << qint64(12345000);
    QTest::newRow("not a number") << 1 << "zwölf" << 0 << qint64(-1);
    QTest::newRow("empty") << 1 << "" << 0 << qint64(-1);
}

void TestSettingsRecord::parseNumber_readsTheStationsNumbers() {
    QFETCH(int, language);
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(qint64, raw);
    const auto value = settings::parseNumber(text, settings::stationLocale(language), decimals);
    QCOMPARE(value.has_value(), raw >= 0);
    if (value)
        QCOMPARE(value->raw(), raw);
}

void TestSettingsRecord::backupTime_readsSixDigitsAndFallsBackToMidnight_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QTime>("time");
    QTest::newRow("morning") << "083000" << QTime(8, 30, 0);
    QTest::newRow("last second") << "235959" << QTime(23, 59, 59);
    // Five digits count as a time whose first zero is missing; read from the left, the hour would
    // be 83.
    QTest::newRow("leading zero lost") << "83000" << QTime(8, 30, 0);
    QTest::newRow("not a time") << "256100" << QTime(0, 0, 0);
    QTest::newRow("empty") << "" << QTime(0, 0, 0);
}

void TestSettingsRecord::backupTime_readsSixDigitsAndFallsBackToMidnight() {
    QFETCH(QString, stored);
    QFETCH(QTime, time);
    QCOMPARE(settings::backupTime(stored), time);
    // The round trip below would also accept "83000", so only this length check proves that the
    // leading zero is written.
    QCOMPARE(settings::backupTimeText(time).size(), 6);
    QCOMPARE(settings::backupTime(settings::backupTimeText(time)), time);
}

void TestSettingsRecord::backupFolder_refusesTheProgramFolderAndKeepsTheFieldWhenNothingIsChosen_data() {
    // In both text columns @ stands for the temporary program folder, whose path is known only
    // when the test runs.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("folder"); // empty: the field stays as it was
    QTest::addColumn<int>("title");      // -1: no message
    QTest::newRow("other folder, final separator dropped") << "@/sicher/"
                                                           << "@/sicher" << -1;
    QTest::newRow("program folder") << "@"
                                    << "" << int(Title::Eingabefehler);
    QTest::newRow("program folder with final separator") << "@/"
                                                         << "" << int(Title::Eingabefehler);
    // This path leads back to the program folder although its text differs, so comparing the
    // strings alone would miss it.
    QTest::newRow("program folder by another way") << "@/sicher/.."
                                                   << "" << int(Title::Eingabefehler);
    QTest::newRow("nothing chosen") << ""
                                    << "" << int(Title::Bedienungsfehler);
}

void TestSettingsRecord::backupFolder_refusesTheProgramFolderAndKeepsTheFieldWhenNothingIsChosen() {
    QFETCH(QString, chosen);
    QFETCH(QString, folder);
    QFETCH(int, title);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sicher"));
    chosen.replace('@', dir.path());
    folder.replace('@', dir.path());
    const auto choice = settings::checkBackupFolder(chosen, "/alt/ordner", dir.path());
    // A refused choice leaves the folder unset, which value_or turns into the empty text the table
    // expects.
    QCOMPARE(choice.folder.value_or(QString()), QDir::toNativeSeparators(folder));
    QCOMPARE(choice.notice.has_value(), title >= 0);
    if (choice.notice) {
        QCOMPARE(int(choice.notice->title), title);
        QCOMPARE(choice.notice->icon, MessageIcon::Error);
        // Only the row with nothing chosen is still empty after the replacement; its message must
        // name the folder that stays in the field.
        if (chosen.isEmpty())
            QVERIFY(choice.notice->text.contains("/alt/ordner"));
    }
}

void TestSettingsRecord::save_withoutSettingsRow_failsAndWritesNothing() {
    test::StationFolder station;
    QVERIFY(QFile::copy(station.path("kvt420.neu"), station.path("kvt420.mdb")));
    // QFile::copy carries over the permissions of its source, so a read-only template would give a
    // copy that cannot be opened for writing.
    QFile::setPermissions(station.path("kvt420.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    Database db = Database::open(station.path("kvt420.mdb"), Database::Mode::ReadWrite);
    db.exec("DELETE FROM \"Einstellungen\"");
    Konfiguration k;
    k.Name = "Molkerei";
    QVERIFY_THROWS_EXCEPTION(DbError, settings::speichernEinstellungen(db, k, QString("neu"), std::nullopt));
    Statement st = db.prepare("SELECT COUNT(*) FROM \"Einstellungen\"");
    QVERIFY(st.step());
    // The exception alone would not rule out a row inserted before the failure; the count does.
    QCOMPARE(st.int64(0), 0);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here.
QTEST_MAIN(TestSettingsRecord)
#include "tst_settingsrecord.moc"
