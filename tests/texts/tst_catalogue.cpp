/*
 * Checks how texts are looked up in the catalogue, how notices and error texts are put together,
 * and how the language number is read from and written to its file. initTestCase() writes a small
 * catalogue into a temporary directory and makes it the current one. The catalogue's path and
 * language are global, so the lookup tests set their language first, and the test that points the
 * path elsewhere puts it back. The language file tests work in directories of their own.
 */
#include "TestSupport.h"
#include "database/Database.h"
#include "texts/Catalogue.h"
#include "texts/CatalogueSource.h"
#include "texts/Language.h"

#include <QtTest>

using namespace kvt;

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void textlesen_data();
    void textlesen();
    void fehlertextlesen_missingRowStartsWithTwoLineFeeds();
    void missingCatalogue_reachesTheCaller();
    void languageFile_firstCharacterCounts_data();
    void languageFile_firstCharacterCounts();
    void languageFile_writesNumberAndLineEnd();
    void wording_saysTheNoticeInTheLanguageAroundItsDetails_data();
    void wording_saysTheNoticeInTheLanguageAroundItsDetails();

private:
    QTemporaryDir m_dir;
};

void TestCatalogue::initTestCase() {
    auto row = [](const char* f, const char* c, const char* p, std::array<QString, 5> t) {
        return CatalogueRow{QString::fromUtf8(f), QString::fromUtf8(c), QString::fromUtf8(p), t, 0};
    };
    // The texts stand in the order of language numbers 1 to 5. The rows differ in their gaps: the
    // first has none, the second lacks languages 3 to 5, the third has German alone, and the
    // fourth lacks even the German that a lookup falls back to.
    const QList<CatalogueRow> rows = {
        row("haupt", "cmdende", "caption", {"&Ende", "&End", "&Fin", "&Fine", "&Vége"}),
        row("Übernahme", "Überschrift", "neu", {"Neue Lieferung", "New delivery", "", "", ""}),
        row("haupt", "löschen", "frage", {"Löschen?", "", "", "", ""}),
        row("nur", "englisch", "1", {"", "only English", "", "", ""}),
    };
    writeCatalogue(m_dir.filePath("texte.mdb"), rows, 1);
    catalogue::setPath(m_dir.filePath("texte.mdb"));
}

void TestCatalogue::wording_saysTheNoticeInTheLanguageAroundItsDetails_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("said");
    QTest::newRow("English row") << 2 << "Überschrift"
                                 << "/st/kvt420.mdb\n\nNew delivery (17)";
    // The row exists but its French text is empty, so its German column is said, "Neue Lieferung",
    // and not the notice's own "Neu angelegt".
    QTest::newRow("German column for a language without text") << 3 << "Überschrift"
                                                               << "/st/kvt420.mdb\n\nNeue Lieferung (17)";
    // Without a row there is nothing to put between the details, so the notice's text comes back
    // unchanged.
    QTest::newRow("no row: the German words of the logic") << 2 << "fehlt"
                                                           << "/st/kvt420.mdb\n\nNeu angelegt (17)";
}

// Logic below the catalogue hands over its German words and the row to say instead; the details
// around them (a path, an error number) stay as they are.
void TestCatalogue::wording_saysTheNoticeInTheLanguageAroundItsDetails() {
    QFETCH(int, language);
    QFETCH(QString, control);
    QFETCH(QString, said);
    catalogue::setLanguage(language);
    // The last two members repeat the start and the end of the full German text. wording() keeps
    // them around the row's text: "/st/kvt420.mdb\n\n" + "New delivery" + " (17)".
    const Notice n{MessageIcon::Information,
                   Title::Information,
                   QStringLiteral("/st/kvt420.mdb\n\nNeu angelegt (17)"),
                   CatalogueKey{QStringLiteral("Übernahme"), control, QStringLiteral("neu")},
                   QStringLiteral("/st/kvt420.mdb\n\n"),
                   QStringLiteral(" (17)")};
    QCOMPARE(wording(n), said);
    catalogue::setLanguage(1);
}

void TestCatalogue::cleanupTestCase() {
    // The path points into m_dir, so it is dropped while that directory still exists.
    catalogue::setPath(QString());
    catalogue::setLanguage(1);
}

void TestCatalogue::textlesen_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");
    QTest::newRow("German") << 1 << "haupt"
                            << "cmdende"
                            << "caption"
                            << "&Ende";
    QTest::newRow("Hungarian") << 5 << "haupt"
                               << "cmdende"
                               << "caption"
                               << "&Vége";
    // Keys match regardless of case and of blanks at their ends.
    QTest::newRow("other case, blanks") << 2 << " HAUPT "
                                        << "CmdEnde"
                                        << "Caption "
                                        << "&End";
    // Case is ignored for umlauts too, which a comparison limited to ASCII letters would miss.
    QTest::newRow("umlaut key in other case") << 2 << "übernahme"
                                              << "ÜBERSCHRIFT"
                                              << "NEU"
                                              << "New delivery";
    QTest::newRow("null falls back to German") << 5 << "Übernahme"
                                               << "Überschrift"
                                               << "neu"
                                               << "Neue Lieferung";
    QTest::newRow("lower-case umlaut") << 1 << "HAUPT"
                                       << "LÖSCHEN"
                                       << "frage"
                                       << "Löschen?";
    // French and German are both empty. The result is empty as well, although the row has an
    // English text: German is the one fallback.
    QTest::newRow("no German either") << 3 << "nur"
                                      << "englisch"
                                      << "1"
                                      << "";
    // A key without a row gives an empty text, not an exception.
    QTest::newRow("no row") << 1 << "haupt"
                            << "gibtsnicht"
                            << "caption"
                            << "";
}

void TestCatalogue::textlesen() {
    QFETCH(int, language);
    QFETCH(QString, form);
    QFETCH(QString, control);
    QFETCH(QString, property);
    QFETCH(QString, expected);
    catalogue::setLanguage(language);
    QCOMPARE(kvt::textlesen(form, control, property), expected);
}

void TestCatalogue::fehlertextlesen_missingRowStartsWithTwoLineFeeds() {
    catalogue::setLanguage(1);
    // The result is the row's text, two line feeds, the number, a blank and the trimmed details.
    // With no row the first part is empty, so the line feeds come first.
    QCOMPARE(kvt::fehlertextlesen("x", "y", "z", 3022, "  doppelter Wert  "),
             QStringLiteral("\n\n3022 doppelter Wert"));
    QCOMPARE(kvt::fehlertextlesen("haupt", "löschen", "frage", 5, "d"), QStringLiteral("Löschen?\n\n5 d"));
}

void TestCatalogue::missingCatalogue_reachesTheCaller() {
    catalogue::setPath(m_dir.filePath("fehlt.mdb"));
    // A catalogue file that does not exist throws, unlike a missing row, which gives an empty
    // text.
    QVERIFY_THROWS_EXCEPTION(DbError, kvt::textlesen("haupt", "cmdende", "caption"));
    // Qt Test runs the slots in the order of their declaration, and the wording test after this
    // one reads the catalogue again.
    catalogue::setPath(m_dir.filePath("texte.mdb"));
}

void TestCatalogue::languageFile_firstCharacterCounts_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected"); // 0 = no usable number
    QTest::newRow("2") << QByteArray("2\r\n") << 2;
    QTest::newRow("3x") << QByteArray("3x\n") << 3;
    // One digit is read, so "35" means language 3 and not 35.
    QTest::newRow("35") << QByteArray("35") << 3;
    // Blanks before the digit are skipped.
    QTest::newRow("leading blank") << QByteArray(" 4\n") << 4;
    QTest::newRow("letter") << QByteArray("x\n") << 0;
    // Languages count from 1, so a zero is as unusable as a letter.
    QTest::newRow("zero") << QByteArray("0\n") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
}

void TestCatalogue::languageFile_firstCharacterCounts() {
    QFETCH(QByteArray, content);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QFile f(dir.filePath("SPRACHE.DAT"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // value_or(0) turns "no usable number" into the 0 of the data table, which no language has.
    QCOMPARE(readLanguageFile(dir.path()).value_or(0), expected);
}

void TestCatalogue::languageFile_writesNumberAndLineEnd() {
    QTemporaryDir dir;
    // The directory is still empty here: a missing file gives no value.
    QVERIFY(!readLanguageFile(dir.path()).has_value());
    QVERIFY(writeLanguageFile(dir.path(), 5));
    QFile f(dir.filePath("SPRACHE.DAT"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is opened without the Text flag, so the bytes are compared as they stand on disk,
    // with a bare line feed at the end.
    QCOMPARE(f.readAll(), QByteArray("5\n"));
    // The parent directory does not exist, so the write has to report failure.
    QVERIFY(!writeLanguageFile(dir.filePath("fehlt/nicht"), 1));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
