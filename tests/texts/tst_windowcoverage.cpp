// Every window that exists gets a caption for each of its controls in all five languages.
#include "TestSupport.h"
#include "WindowTextAudit.h"
#include "app/Haupt.h"
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/PasswordRecord.h"
#include "deliveries/Uebernahme.h"
#include "deliveries/Verlauf.h"
#include "log/FrmProtokoll.h"
#include "masterdata/Stamm.h"
#include "reception/KEingabe.h"
#include "reports/AusJournal.h"
#include "reports/AusLieferanten.h"
#include "reports/AusdruckBarcode.h"
#include "settings/FrmEinst.h"
#include "support/ScriptedResponder.h"

#include <QtTest>

using namespace kvt;

// Builds the program's windows by name without showing them and checks the texts their controls
// carry. Both tests take their window from open(): one hands it to the text audit, the other
// builds it while the catalogue path points at a damaged file and then looks at one button. They
// share the station folder and the main database that initTestCase() prepares, so open() relies on
// it having run. cleanupTestCase() closes the connections while the folder's object still exists.
class TestWindowCoverage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void window_hasEveryCaptionInEveryLanguage_data();
    void window_hasEveryCaptionInEveryLanguage();
    void window_opensOnItsDesignTextsWhenTheCatalogueIsUnreadable_data();
    void window_opensOnItsDesignTextsWhenTheCatalogueIsUnreadable();

private:
    std::unique_ptr<QWidget> open(const QString& window);
    std::unique_ptr<test::StationFolder> m_station;
    ScriptedResponder m_responder;
};

void TestWindowCoverage::initTestCase() {
    m_station = std::make_unique<test::StationFolder>();
    // QFile::copy does not overwrite and returns false when the source is missing, so a failure
    // stops here, before a database is opened.
    QVERIFY(QFile::copy(m_station->path("kvt420.neu"), m_station->path("kvt420.mdb")));
    setProgramFolder(m_station->path());
    Connections::instance().setProgramFolder(m_station->path());
    Connections::instance().openMain();
}

void TestWindowCoverage::cleanupTestCase() {
    Connections::instance().closeAll();
    setProgramFolder(QString());
}

void TestWindowCoverage::window_hasEveryCaptionInEveryLanguage_data() {
    QTest::addColumn<QString>("window");
    // The names are UTF-8 bytes; without fromUtf8 the two bytes of "Ü" could arrive as two
    // characters and match no object name.
    for (const char* w : {"haupt", "frmeinst", "Protokoll", "keingabe", "Übernahme", "stamm", "verlauf"})
        QTest::newRow(w) << QString::fromUtf8(w);
}

// The caller owns the window, which has no parent. "Übernahme" is matched by no comparison but by
// the final else, which also takes a name not listed above it.
std::unique_ptr<QWidget> TestWindowCoverage::open(const QString& window) {
    std::unique_ptr<QWidget> w;
    if (window == "haupt")
        w = std::make_unique<Haupt>();
    else if (window == "frmeinst")
        w = std::make_unique<FrmEinst>(nullptr);
    else if (window == "stamm")
        w = std::make_unique<Stamm>(nullptr, nullptr);
    else if (window == "Protokoll")
        w = std::make_unique<FrmProtokoll>(m_station->path());
    else if (window == "verlauf")
        w = std::make_unique<Verlauf>(traces::StoredTrace{}, QString(), QString());
    else if (window == "keingabe")
        w = std::make_unique<KEingabe>(password::makeEmptyField(), password::Kind::Manual);
    else if (window == "ausjournal")
        w = std::make_unique<reports::AusJournal>();
    else if (window == "auslieferanten")
        w = std::make_unique<reports::AusLieferanten>();
    else if (window == "ausdruckbarcode")
        w = std::make_unique<reports::AusdruckBarcode>();
    else
        w = std::make_unique<Uebernahme>(EditMode::New, std::nullopt, nullptr);
    return w;
}

void TestWindowCoverage::window_hasEveryCaptionInEveryLanguage() {
    QFETCH(QString, window);
    std::unique_ptr<QWidget> w = open(window);
    // open() answers an unlisted name with the delivery window, so this comparison keeps a
    // mistyped row from passing on the wrong window. It is exact, so the rows keep the case of the
    // object names.
    QCOMPARE(w->objectName(), window);
    const QStringList missing = test::missingWindowTexts(w.get());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String("; "))));
}

void TestWindowCoverage::window_opensOnItsDesignTextsWhenTheCatalogueIsUnreadable_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::newRow("log viewer") << "Protokoll"
                                << "cmdschliessen";
    QTest::newRow("settings") << "frmeinst"
                              << "cmdabbrechen";
    QTest::newRow("master data") << "stamm"
                                 << "cmdschliessen";
    QTest::newRow("password") << "keingabe"
                              << "cmdok";
    QTest::newRow("delivery") << "Übernahme"
                              << "cmdabbrechen";
    QTest::newRow("journal") << "ausjournal"
                             << "cmdschliessen";
    QTest::newRow("supplier list") << "auslieferanten"
                                   << "cmdschliessen";
    QTest::newRow("labels") << "ausdruckbarcode"
                            << "cmdschliessen";
}

// The catalogue can become unreadable while the program runs (a network folder gone, a damaged file):
// a window opened then shows its design texts instead of ending the program without its orderly end.
void TestWindowCoverage::window_opensOnItsDesignTextsWhenTheCatalogueIsUnreadable() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    const QString good = catalogue::path();
    QTemporaryDir dir;
    const QString broken = dir.filePath("texte.mdb");
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 4096 letters x form no database, so the file exists and opens but cannot be read as a
    // catalogue.
    f.write(QByteArray(4096, 'x'));
    f.close();
    catalogue::setPath(broken);
    std::unique_ptr<QWidget> w;
    try {
        w = open(window);
    } catch (const std::exception& e) {
        // QFAIL returns from the function, so the good path has to be back before it.
        catalogue::setPath(good);
        QFAIL(e.what());
    }
    // Restored before the checks, because a failing QVERIFY returns at once and the next row would
    // then save the broken path as the good one.
    catalogue::setPath(good);
    auto* b = w->findChild<QAbstractButton*>(control);
    QVERIFY2(b, qPrintable(control));
    // Any text will do here; the design wording itself is not compared.
    QVERIFY(!b->text().isEmpty());
}

QTEST_MAIN(TestWindowCoverage)
#include "tst_windowcoverage.moc"
