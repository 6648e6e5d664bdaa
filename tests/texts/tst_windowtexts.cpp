// Texts on windows: fenstertexte by control prefix, the language window, SPRACHE.DAT at start and
// Qt's own words in the chosen language.
#include "TestSupport.h"
#include "app/FrmStart.h"
#include "app/Haupt.h"
#include "app/StartSequence.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "reception/StationContext.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"
#include "texts/CatalogueSource.h"
#include "texts/Language.h"
#include "texts/Spracheneu.h"
#include "texts/WindowTextAudit.h"
#include "texts/WindowTexts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace kvt;

namespace {

// The text a control shows: caption, title or field text.
QString shownText(const QObject* o) {
    // qobject_cast gives null for a null pointer as well as for another type, so a control that
    // was not found falls through to the "?" at the end. Push buttons, check boxes and options are
    // all caught by this first case.
    if (auto* b = qobject_cast<const QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(o))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(o))
        return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(o))
        return e->text();
    return QStringLiteral("?");
}

// A small window with one control of each kind, as the station's windows build them.
class Probe : public QWidget {
public:
    // The design texts differ from the catalogue's where a test has to see a change: cmdok starts
    // as "Knopf" and becomes "&Ok" in German.
    Probe() {
        setObjectName("probe");
        setWindowTitle("Entwurf");
        auto* ok = new QPushButton("Knopf", this);
        ok->setObjectName("cmdok");
        auto* gross = new QPushButton("Gross", this);
        // Written in capitals while its row says "cmdgross", under "PROBE" and "CAPTION", so the
        // lookup has to ignore case in all three parts of the key.
        gross->setObjectName("CMDGROSS");
        auto* lbl = new QLabel("Etikett", this);
        lbl->setObjectName("lblhinweis");
        auto* chk = new QCheckBox("Kästchen", this);
        chk->setObjectName("chkaktiv");
        auto* opt = new QRadioButton("Option", this);
        opt->setObjectName("optmonat");
        auto* fra = new QGroupBox("Rahmen", this);
        fra->setObjectName("fraauswahl");
        // A child of the frame, not of the window: it gets its text only if the search goes below
        // the first level.
        auto* nested = new QPushButton("innen", fra);
        nested->setObjectName("cmdinnen");
        auto* txt = new QLineEdit("leer", this);
        txt->setObjectName("txtfeld");
        auto* other = new QLabel("fremd", this);
        other->setObjectName("xyzfremd");
        auto* untranslated = new QPushButton("Entwurfstext", this);
        untranslated->setObjectName("cmdnurdeutsch");
        for (auto [name, align] :
             {std::pair{"panlinks", Qt::AlignLeft}, std::pair{"panrechts", Qt::AlignRight},
              std::pair{"panmitte", Qt::AlignHCenter}}) {
            auto* p = new QLabel("Feld", this);
            p->setObjectName(name);
            // The vertical flag is mixed in, so the side has to be read from the horizontal bits;
            // comparing the whole value with Qt::AlignLeft would not match.
            p->setAlignment(align | Qt::AlignVCenter);
        }
        auto* grid = new QTableView(this);
        grid->setObjectName("grdliste");
        auto* model = new QStandardItemModel(0, 3, grid);
        const char* fields[] = {"Gewicht", "Name", ""};
        for (int c = 0; c < 3; ++c) {
            model->setHeaderData(c, Qt::Horizontal, QString("Spalte %1").arg(c));
            // The data field goes under Qt::UserRole, beside the visible heading "Spalte 0" to
            // "Spalte 2". The third column has an empty field and so no key to look up.
            model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(fields[c]), Qt::UserRole);
        }
        grid->setModel(model);
        auto* tabs = new QTabWidget(this);
        tabs->setObjectName("tabseiten");
        tabs->addTab(new QWidget, "Allgemein");
        tabs->addTab(new QWidget, "Geräte");
        auto* dialog = new QDialog(this);
        // The dialog repeats the window's name and its button repeats "cmdok", so the rows for
        // probe would fit by name. Nothing but the window boundary keeps the button's text
        // "eigener".
        dialog->setObjectName("probe");
        auto* foreign = new QPushButton("eigener", dialog);
        foreign->setObjectName("cmdok");
    }
    QString text(const char* name) const {
        // "cmdok" exists twice, so direct children are tried first and the dialog's button is not
        // picked by mistake. The second, recursive search reaches controls inside the frame, such
        // as cmdinnen.
        QObject* o = findChild<QObject*>(QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
        return shownText(o ? o : findChild<QObject*>(QString::fromUtf8(name)));
    }
    // The control must exist, as the result of the search is used directly.
    QString tip(const char* name) const { return findChild<QWidget*>(QString::fromUtf8(name))->toolTip(); }
    QString heading(int c) const {
        return findChild<QTableView*>()->model()->headerData(c, Qt::Horizontal).toString();
    }
};

using Texts = std::array<QString, 5>;

// The five texts stand in the order of the language numbers, starting at 1: "&Rendben", the fifth
// text of cmdok, is what language 5 shows.
CatalogueRow row(const char* f, const char* c, const char* p, Texts t) {
    return CatalogueRow{QString::fromUtf8(f), QString::fromUtf8(c), QString::fromUtf8(p), t, 0};
}

// Answers the language window as soon as it is open, choosing the entry at `row`.
class LanguageWindowAnswer : public QObject {
public:
    // The language window blocks its caller in a modal loop, so the answer has to come from a
    // timer that fires inside that loop. Create this object before the call that opens the window.
    // Until then the cast yields null and each tick does nothing.
    explicit LanguageWindowAnswer(int row) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, row] {
            auto* w = qobject_cast<Spracheneu*>(QApplication::activeModalWidget());
            if (!w)
                return;
            seen = true;
            // The row is chosen before the click, because the click ends the window with whatever
            // entry is current.
            w->findChild<QListWidget*>("lstsprachen")->setCurrentRow(row);
            w->findChild<QPushButton*>("cmdok")->click();
        });
        timer->start(10);
    }
    // Tells the test that the window really opened, which the returned language alone does not
    // prove.
    bool seen = false;
};

} // namespace

// Checks how texts reach the windows, from a single control up to a complete first start of the
// program. Most control tests build a Probe, run fenstertexte() on it and compare what it shows
// with the small catalogue written by initTestCase(). init() puts back that catalogue, German and
// an unfinished program before each test, so a test may change them freely. The start tests run
// StartSequence in a fresh station folder while a timer acts inside the modal language window.
// QtTest runs the slots in the order declared here, which the last two depend on.
class TestWindowTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void controls_takeTextsByPrefix_data();
    void controls_takeTextsByPrefix();
    void panels_getABlankOnTheirAlignedSide_data();
    void panels_getABlankOnTheirAlignedSide();
    void windowCaption_getsALeadingBlank();
    void gridHeadings_followTheDataField();
    void tabs_keepTheirDesignCaptionAsKey();
    void missingCatalogue_reachesTheCaller();
    void languageWindow_startsOnDeutschAndCannotBeDismissed();
    void languageWindow_returnsPositionPlusOne_data();
    void languageWindow_returnsPositionPlusOne();
    void qtWordsAndNumbers_followTheLanguage_data();
    void qtWordsAndNumbers_followTheLanguage();
    void firstStart_choosingMagyar_showsTheMainWindowInHungarian();
    void mainWindow_hasACatalogueTextForEveryCaptionInEveryLanguage();
    void audit_reportsCaptionsWithoutRows();
    // Last: the program end leaves every later modal loop returning at once.
    void shutdownDuringLanguageWindow_storesNoLanguage();
    void unwritableLanguageFile_showsAccessMessageAndEnds();

private:
    // Lives as long as the test object, so the catalogue in it serves every test. Names in it that
    // are not created, such as "fehlt.mdb", stand for missing files.
    QTemporaryDir m_dir;
    QString m_catalogue;
};

void TestWindowTexts::initTestCase() {
    m_catalogue = m_dir.filePath("texte.mdb");
    // Some rows are there to be passed over: if the caption row of txtfeld or the one of xyzfremd
    // were applied, the control would show "never". The blank texts matter too, since they give
    // the tests languages in which a row exists but has nothing to say.
    writeCatalogue(m_catalogue,
                   {
                       row("probe", "probe", "caption", {"Probefenster", "Test window", "", "", ""}),
                       row("probe", "cmdok", "caption", {"&Ok", "&OK", "&OK", "&OK", "&Rendben"}),
                       row("probe", "cmdok", "tooltiptext", {"Übernehmen", "Apply", "", "", ""}),
                       row("PROBE", "cmdgross", "CAPTION", {"Groß", "Large", "", "", ""}),
                       row("probe", "cmdinnen", "caption", {"Innen", "Inside", "", "", ""}),
                       row("probe", "lblhinweis", "caption", {"Hinweis", "Note", "", "", ""}),
                       row("probe", "chkaktiv", "caption", {"aktiv", "active", "", "", ""}),
                       row("probe", "optmonat", "caption", {"Monat", "Month", "", "", ""}),
                       row("probe", "fraauswahl", "caption", {"Auswahl", "Selection", "", "", ""}),
                       row("probe", "txtfeld", "text", {"Vorgabe", "Default", "", "", ""}),
                       row("probe", "txtfeld", "caption", {"nie", "never", "", "", ""}),
                       row("probe", "xyzfremd", "caption", {"nie", "never", "", "", ""}),
                       row("probe", "cmdnurdeutsch", "caption", {"Deutsch", "", "", "", ""}),
                       row("probe", "panlinks", "caption", {"Links", "Left", "", "", ""}),
                       row("probe", "panrechts", "caption", {"Rechts", "Right", "", "", ""}),
                       row("probe", "panmitte", "caption", {"Mitte", "Centre", "", "", ""}),
                       row("probe", "Gewicht", "caption", {"Gewicht", "Weight", "", "", ""}),
                       row("probe", "Allgemein", "caption", {"Allgemein", "General", "", "", ""}),
                       row("global", "Zugriffsrecht", "1", {"Kein Schreibrecht in", "", "", "", ""}),
                   },
                   1);
}

void TestWindowTexts::init() {
    // QtTest calls init() before each data row as well, so no row inherits a path or language from
    // the one before.
    catalogue::setPath(m_catalogue);
    catalogue::setLanguage(1);
    // Two tests expect ended() to be true; without the reset an earlier program end could satisfy
    // them.
    programend::reset();
}

void TestWindowTexts::cleanupTestCase() {
    catalogue::setPath(QString());
    // applyLanguage() and not just setLanguage(), because the tests also switched Qt's own
    // translation and the number format.
    applyLanguage(1);
}

void TestWindowTexts::controls_takeTextsByPrefix_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");
    QTest::newRow("button") << 2 << "cmdok"
                            << "&OK";
    QTest::newRow("button in Hungarian") << 5 << "cmdok"
                                         << "&Rendben";
    QTest::newRow("key in other case") << 2 << "CMDGROSS"
                                       << "Large";
    QTest::newRow("button inside a frame") << 2 << "cmdinnen"
                                           << "Inside";
    QTest::newRow("label") << 2 << "lblhinweis"
                           << "Note";
    QTest::newRow("check box") << 2 << "chkaktiv"
                               << "active";
    QTest::newRow("option") << 2 << "optmonat"
                            << "Month";
    QTest::newRow("frame") << 2 << "fraauswahl"
                           << "Selection";
    // txtfeld has a "text" row and a "caption" row; the prefix decides that the first one counts.
    QTest::newRow("input field takes its text row only") << 2 << "txtfeld"
                                                         << "Default";
    QTest::newRow("unknown prefix stays") << 2 << "xyzfremd"
                                          << "fremd";
    // fenstertexte has no German fallback, unlike textlesen.
    QTest::newRow("empty language keeps the design text") << 2 << "cmdnurdeutsch"
                                                          << "Entwurfstext";
}

void TestWindowTexts::controls_takeTextsByPrefix() {
    QFETCH(int, language);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    catalogue::setLanguage(language);
    Probe w;
    // The language is read when this runs, so it has to be set beforehand. With language 5, cmdok
    // goes from "Knopf" to "&Rendben".
    fenstertexte(&w);
    QCOMPARE(w.text(control.toUtf8().constData()), expected);
}

void TestWindowTexts::panels_getABlankOnTheirAlignedSide_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("expected");
    QTest::newRow("left") << "panlinks"
                          << " Left";
    QTest::newRow("right") << "panrechts"
                           << "Right ";
    QTest::newRow("centred") << "panmitte"
                             << "Centre";
}

void TestWindowTexts::panels_getABlankOnTheirAlignedSide() {
    QFETCH(QString, panel);
    QFETCH(QString, expected);
    catalogue::setLanguage(2);
    Probe w;
    fenstertexte(&w);
    // The catalogue holds "Left" and "Right" without blanks, so the blank in " Left" and "Right "
    // can only come from fenstertexte(). The centred panel gets none.
    QCOMPARE(w.text(panel.toUtf8().constData()), expected);
}

void TestWindowTexts::windowCaption_getsALeadingBlank() {
    catalogue::setLanguage(2);
    Probe w;
    fenstertexte(&w);
    QCOMPARE(w.windowTitle(), QStringLiteral(" Test window"));
    // The tooltip comes from a row of its own, with the same control name but the property
    // "tooltiptext".
    QCOMPARE(w.tip("cmdok"), QStringLiteral("Apply"));
    // An owned dialog is a window of its own: its controls keep their texts.
    QCOMPARE(w.findChild<QDialog*>()->findChild<QPushButton*>()->text(), QStringLiteral("eigener"));

    catalogue::setLanguage(5);
    // A new window is needed, since the first one has already lost its design title. The Hungarian
    // caption is blank, so "Entwurf" stays, and without a leading blank.
    Probe hu;
    fenstertexte(&hu);
    QCOMPARE(hu.windowTitle(), QStringLiteral("Entwurf"));
}

void TestWindowTexts::gridHeadings_followTheDataField() {
    Probe w;
    catalogue::setLanguage(2);
    fenstertexte(&w);
    // Column 0 carries the field "Gewicht", and the row with that name supplies "Weight".
    QCOMPARE(w.heading(0), QStringLiteral("Weight"));
    QCOMPARE(w.heading(1), QStringLiteral("Spalte 1")); // field without a row
    QCOMPARE(w.heading(2), QStringLiteral("Spalte 2")); // column without a field
    catalogue::setLanguage(1);
    fenstertexte(&w);
    // The second pass on the same window works because the key is the field and not the heading
    // shown: no row is named "Weight", so a lookup by heading would leave the English word
    // standing.
    QCOMPARE(w.heading(0), QStringLiteral("Gewicht"));
}

void TestWindowTexts::tabs_keepTheirDesignCaptionAsKey() {
    Probe w;
    auto* tabs = w.findChild<QTabWidget*>("tabseiten");
    catalogue::setLanguage(2);
    fenstertexte(&w);
    QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Geräte"));
    // Applied again in German, the tab is still found by "Allgemein", not by "General".
    catalogue::setLanguage(1);
    fenstertexte(&w);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Allgemein"));
}

void TestWindowTexts::missingCatalogue_reachesTheCaller() {
    catalogue::setPath(m_dir.filePath("fehlt.mdb"));
    Probe w;
    // fenstertexte() lets the database error out instead of keeping the design texts itself;
    // whoever calls it decides what a missing catalogue means.
    QVERIFY_THROWS_EXCEPTION(DbError, fenstertexte(&w));
}

void TestWindowTexts::languageWindow_startsOnDeutschAndCannotBeDismissed() {
    Spracheneu w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = w.findChild<QListWidget*>("lstsprachen");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    // The order is part of the contract, because the language number is the position in this list
    // plus one.
    QCOMPARE(entries, (QStringList{"Deutsch", "English", "Français", "Italiano", "Magyar"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Sprache auswählen / Select Language"));
    QCOMPARE(w.findChild<QPushButton*>("cmdok")->text(), QStringLiteral("&Ok"));
    // Nothing has been clicked yet, so pressing Ok straight away means German.
    QCOMPARE(w.chosenLanguage(), 1);
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    // Escape and close() are two separate ways out of a window, and it has to survive both; a
    // first start must end with a language chosen or with the program's end.
    QTest::keyClick(&w, Qt::Key_Escape);
    w.close();
    QVERIFY(w.isVisible());
}

void TestWindowTexts::languageWindow_returnsPositionPlusOne_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("Deutsch") << 0;
    QTest::newRow("Magyar") << 4;
}

void TestWindowTexts::languageWindow_returnsPositionPlusOne() {
    QFETCH(int, row);
    // Has to exist before spracheneu(), which does not return until the window is answered. Row 4,
    // Magyar, gives 5.
    LanguageWindowAnswer answer(row);
    QCOMPARE(spracheneu(), row + 1);
    // For row 0 the result 1 is also the window's preset, so this flag is what shows that the
    // window was answered.
    QVERIFY(answer.seen);
}

void TestWindowTexts::qtWordsAndNumbers_followTheLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("number");
    QTest::newRow("Deutsch") << 1 << "&Ja"
                             << "1.234,50";
    QTest::newRow("English") << 2 << "&Yes"
                             << "1,234.50";
    // French groups thousands with the narrow no-break space U+202F and Hungarian, below, with the
    // no-break space U+00A0. The escapes keep the two apart from an ordinary blank in the source.
    QTest::newRow("Français") << 3 << "&Oui" << QString::fromUtf8("1\u202f234,50");
    QTest::newRow("Italiano") << 4 << QString::fromUtf8("&Sì") << "1.234,50";
    QTest::newRow("Magyar") << 5 << "&Igen" << QString::fromUtf8("1\u00a0234,50");
}

void TestWindowTexts::qtWordsAndNumbers_followTheLanguage() {
    QFETCH(int, language);
    QFETCH(QString, yes);
    QFETCH(QString, number);
    applyLanguage(3); // another language first: the switch must replace, not add
    applyLanguage(language);
    QCOMPARE(catalogue::language(), language);
    // Built after the switch, so that its standard buttons take their words from the translation
    // now installed.
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
    // A default-constructed QLocale follows the program-wide default, so this shows that
    // applyLanguage() changed it: 1234.5 with two decimals is "1.234,50" in German and "1,234.50"
    // in English.
    QCOMPARE(QLocale().toString(1234.5, 'f', 2), number);
}

void TestWindowTexts::shutdownDuringLanguageWindow_storesNoLanguage() {
    catalogue::setPath(QString());
    test::StationFolder folder;
    setProgramFolder(folder.path());
    // The context is shared by the whole program, so what an earlier start left in it is cleared
    // first.
    station() = StationContext{};
    ScriptedResponder responder;
    // The station PC shuts down while the first start waits for a language.
    QTimer shutdown;
    connect(&shutdown, &QTimer::timeout, [] {
        // The timer keeps ticking through the whole start; the check for the language window makes
        // sure the program end comes while that window waits and not at some other moment.
        if (qobject_cast<Spracheneu*>(QApplication::activeModalWidget()))
            ordnungsende();
    });
    shutdown.start(10);
    StartSequence start({"KVT420", "o"});
    FrmStart splash;
    QVERIFY(start.splash(splash));
    Haupt haupt;
    // The result is kept and checked after the clean-up: a failing QVERIFY here would return with
    // the connections open and the program folder still pointing at this test's folder.
    const bool started = start.load(haupt);
    Connections::instance().closeAll();
    setProgramFolder(QString());
    QVERIFY(!started);
    QVERIFY(programend::ended());
    // The open window had Deutsch preset, yet ending the program must not count as choosing it.
    QVERIFY(!QFile::exists(folder.path("SPRACHE.DAT")));
}

void TestWindowTexts::unwritableLanguageFile_showsAccessMessageAndEnds() {
    // Neither directory level is ever created, so opening a file there fails whatever rights the
    // test runs with.
    const QString folder = m_dir.filePath("nicht/vorhanden");
    setProgramFolder(folder);
    ScriptedResponder responder;
    QVERIFY(!spracheschreiben());
    setProgramFolder(QString());
    QCOMPARE(responder.shown.size(), 1);
    QCOMPARE(responder.shown[0].icon, MessageIcon::Error);
    QCOMPARE(responder.shown[0].title, meldungstitel(Title::Bedienungsfehler));
    // The catalogue row holds just "Kein Schreibrecht in"; the blank, the folder in the platform's
    // spelling and the full stop are put around it by the program.
    QCOMPARE(responder.shown[0].text,
             QStringLiteral("Kein Schreibrecht in ") + QDir::toNativeSeparators(folder) + QLatin1Char('.'));
    QVERIFY(programend::ended());
}

void TestWindowTexts::firstStart_choosingMagyar_showsTheMainWindowInHungarian() {
    catalogue::setPath(QString());
    test::StationFolder folder;
    setProgramFolder(folder.path());
    station() = StationContext{};
    authorisation() = Authorisation{};
    // The titles are compared below in Hungarian, so none may be left over from a test that ran in
    // another language.
    resetMessageTitles();
    ScriptedResponder responder;
    // Row 4 is Magyar, which has to come back as language 5 in the catalogue and in the file.
    LanguageWindowAnswer answer(4);
    StartSequence start({"KVT420", "o"});
    FrmStart splash;
    QVERIFY(start.splash(splash));
    Haupt haupt;
    const bool started = start.load(haupt);
    Connections::instance().closeAll();
    setProgramFolder(QString());
    QVERIFY(started);
    QVERIFY(answer.seen);
    QCOMPARE(catalogue::language(), 5);
    QFile file(folder.path("SPRACHE.DAT"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the language number as one digit and a line feed, nothing else.
    QCOMPARE(file.readAll(), QByteArray("5\n"));
    QCOMPARE(haupt.control<QPushButton>("cmdende")->text(), QStringLiteral("&Kilépés"));
    QCOMPARE(meldungstitel(Title::Warnung), QStringLiteral("KVT420 Figyelmeztetés"));
    // The choice has to reach Qt's own words too, not just the catalogue texts.
    QCOMPARE(installedQtTranslation(), QStringLiteral("qtbase_hu"));
    // A message during the start would have been recorded here, so an empty list means it ran
    // through without one.
    QVERIFY(responder.shown.isEmpty());
}

void TestWindowTexts::mainWindow_hasACatalogueTextForEveryCaptionInEveryLanguage() {
    // Uses the shipped catalogue in place of the small one from init(), which has no rows for the
    // main window.
    catalogue::setPath(QDir(test::shippedDir()).filePath("texte.mdb"));
    Haupt haupt;
    const QStringList missing = test::missingWindowTexts(&haupt);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
}

void TestWindowTexts::audit_reportsCaptionsWithoutRows() {
    Probe w; // its catalogue lacks the tab "Geräte", the grid field "Name" and the French texts
    const QStringList missing = test::missingWindowTexts(&w);
    // A tab is reported by its design caption and a grid column by its field. "Geräte" has no row
    // at all, so it is missing even in German, while lblhinweis has a row and is missing only
    // where its text is blank, as in French.
    QVERIFY(missing.contains("Geräte, language 1"));
    QVERIFY(missing.contains("Name, language 2"));
    QVERIFY(missing.contains("lblhinweis, language 3"));
    QVERIFY(!missing.contains("cmdok, language 5"));
    // The audit looks at several languages and has to put back the one that init() set.
    QCOMPARE(catalogue::language(), 1);
}

QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
