/*
 * Drives the log viewer window and its page reader against a real log in a temporary station
 * folder. Each test writes lines at chosen times through a fake clock that otherwise stands at 15
 * February 2024, 10:00, then opens the window, sets a range or clicks a preset and compares the
 * grid's rows as text. Messages go to a scripted responder, so a test can check that an error was
 * shown or that none was. The clock, program folder, language and responder must be in place
 * before a window is built, because the constructor already loads today's lines.
 */
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "log/FrmProtokoll.h"
#include "log/LogPages.h"
#include "support/FakeClock.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace kvt;

class TestLogViewer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opening_listsTodayNewestFirstAsStored();
    void presets_setTheRange_data();
    void presets_setTheRange();
    void reversedRange_showsAnEmptyGrid();
    void alleOnAnEmptyLog_changesNothing();
    void pages_handOutEveryLineOnceInOrder();
    void lineWrittenWhileTheViewerIsOpen_isStored();
    void wrongLogPassword_showsTheDisplayError();
    void logNamedInCapitals_isShown();

private:
    void addLine(const QDateTime& at, const QString& text);
    QString logPath() const { return m_station->path(EventLog::fileName()); }
    QStringList gridRows(FrmProtokoll& w);

    std::unique_ptr<test::StationFolder> m_station;
    std::unique_ptr<ScriptedResponder> m_responder;
    FakeClock m_clock;
    const QDateTime m_now{QDate(2024, 2, 15), QTime(10, 0, 0)};
};

// The tests compare captions and titles literally, so the language is fixed here and does not
// depend on the machine.
void TestLogViewer::init() {
    m_station = std::make_unique<test::StationFolder>();
    setProgramFolder(m_station->path());
    catalogue::setLanguage(1);
    m_responder = std::make_unique<ScriptedResponder>();
    Clock::setInstance(&m_clock);
    m_clock.setNow(m_now);
}

void TestLogViewer::cleanup() {
    Clock::setInstance(nullptr);
    m_responder.reset();
    setProgramFolder(QString());
}

// The log takes a line's time from the clock, so the clock is moved for the write and then put
// back to m_now. Without the way back, a viewer opened later would take the day of the last line
// for today.
void TestLogViewer::addLine(const QDateTime& at, const QString& text) {
    m_clock.setNow(at);
    EventLog::append(logPath(), logPassword(m_station->path()), QStringLiteral("nicht registriert"), text);
    m_clock.setNow(m_now);
}

// The model loads its rows in portions, so all of them are fetched before counting; a view would
// do this while scrolling. Cells are joined with '|', which makes the text column section 3. The
// call changes the model: afterwards nothing is left to fetch.
QStringList TestLogViewer::gridRows(FrmProtokoll& w) {
    auto* grid = w.findChild<QTableView*>("grdProtokoll");
    QAbstractItemModel* model = grid->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

// The lines at 23:59:59 the day before and 00:00:00 the day after lie just outside today's range
// and must be missing. The blanks before "Status 10" have to survive into the grid.
void TestLogViewer::opening_listsTodayNewestFirstAsStored() {
    addLine(QDateTime(QDate(2024, 2, 14), QTime(23, 59, 59)), "gestern");
    addLine(QDateTime(QDate(2024, 2, 15), QTime(7, 5, 3)), "Programmstart ----------");
    addLine(QDateTime(QDate(2024, 2, 15), QTime(9, 0, 0)), "        Status 10 Lieferant angemeldet");
    addLine(QDateTime(QDate(2024, 2, 16), QTime(0, 0, 0)), "morgen");

    FrmProtokoll w(m_station->path());
    QCOMPARE(w.von(), QStringLiteral("20240215"));
    QCOMPARE(w.bis(), QStringLiteral("20240215"));
    QCOMPARE(gridRows(w),
             (QStringList{"nicht registriert|15.02.2024|09:00:00|        Status 10 Lieferant angemeldet",
                          "nicht registriert|15.02.2024|07:05:03|Programmstart ----------"}));
    QVERIFY(m_responder->shown.isEmpty());
}

// The row counts belong to the six lines written in the test below. "Alle" ends today and not at
// the newest line, so 29 February and 1 March drop out and 4 remain; "Jahr" loses just the line
// from 2023.
void TestLogViewer::presets_setTheRange_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("rows");
    QTest::newRow("Heute") << "cmdHeute"
                           << "20240215"
                           << "20240215" << 1;
    QTest::newRow("Monat: February of a leap year") << "cmdMonat"
                                                    << "20240201"
                                                    << "20240229" << 3;
    QTest::newRow("Jahr:") << "cmdJahr"
                           << "20240101"
                           << "20241231" << 5;
    QTest::newRow("Alle: from the oldest day") << "cmdAlle"
                                               << "20230701"
                                               << "20240215" << 4;
}

void TestLogViewer::presets_setTheRange() {
    QFETCH(QString, button);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, rows);
    addLine(QDateTime(QDate(2023, 7, 1), QTime(6, 0, 0)), "ältester Tag");
    addLine(QDateTime(QDate(2024, 1, 31), QTime(6, 0, 0)), "Januar");
    addLine(QDateTime(QDate(2024, 2, 1), QTime(0, 0, 0)), "erster Februar");
    addLine(QDateTime(QDate(2024, 2, 15), QTime(6, 0, 0)), "heute");
    addLine(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), "Schalttag");
    addLine(QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0)), "März");

    FrmProtokoll w(m_station->path());
    QCOMPARE(w.findChild<QPushButton*>("cmdMonat")->text(), QStringLiteral("Februar"));
    QCOMPARE(w.findChild<QPushButton*>("cmdJahr")->text(), QStringLiteral("2024"));
    // The window opens on today's range, so "Heute" would pass without doing anything. Moving to a
    // day in 2000 first makes each preset prove itself.
    w.setRange(QDate(2000, 1, 1), QDate(2000, 1, 1));
    w.findChild<QPushButton*>(button)->click();
    QCOMPARE(w.von(), from);
    QCOMPARE(w.bis(), to);
    QCOMPARE(gridRows(w).size(), rows);
}

// A start after the end is no error for the viewer: the grid is empty although a line lies between
// the two days, and no message appears.
void TestLogViewer::reversedRange_showsAnEmptyGrid() {
    addLine(QDateTime(QDate(2024, 2, 10), QTime(6, 0, 0)), "im Bereich, wäre er richtig herum");
    FrmProtokoll w(m_station->path());
    w.setRange(QDate(2024, 2, 15), QDate(2024, 2, 1));
    QVERIFY(gridRows(w).isEmpty());
    QVERIFY(m_responder->shown.isEmpty());
}

// An empty log has no oldest day to start from, so the button leaves the range of 3 to 4 February
// as it was.
void TestLogViewer::alleOnAnEmptyLog_changesNothing() {
    FrmProtokoll w(m_station->path());
    w.setRange(QDate(2024, 2, 3), QDate(2024, 2, 4));
    w.findChild<QPushButton*>("cmdAlle")->click();
    QCOMPARE(w.von(), QStringLiteral("20240203"));
    QCOMPARE(w.bis(), QStringLiteral("20240204"));
    QVERIFY(gridRows(w).isEmpty());
    QVERIFY(m_responder->shown.isEmpty());
}

void TestLogViewer::pages_handOutEveryLineOnceInOrder() {
    // Lines of one second keep the order of writing, reversed like everything else.
    const QDateTime second(QDate(2024, 2, 15), QTime(8, 0, 0));
    // Five lines of the same second do not fit on one page of 2, so the reader has to continue
    // within a second. The pages are 6 5, 4 3, 2 1 and 7; a reader that went on by time alone
    // would skip or repeat lines.
    for (int i = 1; i <= 5; ++i)
        addLine(second, QString::number(i));
    addLine(second.addSecs(1), "6");
    addLine(second.addDays(-1), "7");
    LogPages pages(logPath(), logPassword(m_station->path()), "20240101", "20241231", 2);
    QStringList texts;
    while (!pages.atEnd())
        for (const LogLine& l : pages.next())
            texts << l.text;
    QCOMPARE(texts, (QStringList{"6", "5", "4", "3", "2", "1", "7"}));
}

void TestLogViewer::lineWrittenWhileTheViewerIsOpen_isStored() {
    {
        // More than one page, so the grid still has rows to fetch; written in one go for speed.
        Database log = Database::open(logPath(), Database::Mode::ReadWrite,
                                      EventLog::rawKey(logPath(), logPassword(m_station->path())));
        Transaction tx(log);
        Statement st =
            log.prepare("INSERT INTO \"Protokoll\" (\"Status\", \"Benutzer\", \"Datum\", \"Zeit\", "
                        "\"Text\") VALUES (0, 'nicht registriert', '20240215', ?, ?)");
        // The times run backwards from 10:00:00 to 09:50:01, so all rows belong to 15 February and
        // text 0 is the newest. The statement is reset after each run because SQLite needs that
        // before new values can be bound.
        for (int i = 0; i < 600; ++i) {
            st.bind(1, m_now.addSecs(-i).toString("HHmmss")).bind(2, QString::number(i));
            st.exec();
            st.reset();
        }
        tx.commit();
    }
    FrmProtokoll w(m_station->path());
    auto* model = w.findChild<QTableView*>("grdProtokoll")->model();
    // Rows must still be waiting here, or the write below would not meet a viewer that is halfway
    // through its reading.
    QVERIFY(model->canFetchMore({}));
    // Append has to succeed while the grid is partly read; a lock held by the viewer would make it
    // fail.
    addLine(m_now.addSecs(1), "während der Anzeige");
    // The new line is the newest of the day, yet the running listing stays at its 600 rows.
    // Setting the same range again reloads the grid and puts the line on top.
    QCOMPARE(gridRows(w).size(), 600);
    w.setRange(QDate(2024, 2, 15), QDate(2024, 2, 15));
    // value(0) gives an empty string for an empty list, so the comparison fails cleanly instead of
    // reading past the end.
    QCOMPARE(gridRows(w).value(0).section('|', 3), QStringLiteral("während der Anzeige"));
}

// The constructor must not throw when the log cannot be opened. It shows exactly one error message
// and leaves a window with an empty grid.
void TestLogViewer::wrongLogPassword_showsTheDisplayError() {
    QFile ini(m_station->path("kvt420.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Log]\nPassword=falsch\n");
    ini.close();
    FrmProtokoll w(m_station->path());
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Bedienungsfehler"));
    QVERIFY(!m_responder->shown[0].text.isEmpty());
    QCOMPARE(m_responder->hourglass, QList<bool>{false});
    QVERIFY(gridRows(w).isEmpty());
}

// A station copied over from an old PC may hold its log as KVT420.DAT; the viewer finds it as the
// writer does.
void TestLogViewer::logNamedInCapitals_isShown() {
    // The line is written under the usual name first. After the rename, logPath() no longer exists
    // on a case-sensitive file system, so the viewer has to find the file without regard to case.
    addLine(m_now, QStringLiteral("aus dem alten Rechner"));
    QVERIFY(QFile::rename(logPath(), m_station->path("KVT420.DAT")));
    FrmProtokoll w(m_station->path());
    QVERIFY(m_responder->shown.isEmpty());
    QCOMPARE(gridRows(w).size(), 1);
    QCOMPARE(gridRows(w)[0].section('|', 3), QStringLiteral("aus dem alten Rechner"));
}

// Widgets need a QApplication, which the guiless variant used by the other tests does not create.
QTEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
