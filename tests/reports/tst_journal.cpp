/*
 * Checks the journal in three layers: the plain functions for periods, project kinds and export
 * names, then the filters and summary queries against a real station database, then the window
 * with its PDF, workbook, printer, preview and designer outputs. The window tests insert
 * deliveries before the window opens, because it lists the suppliers then, choose a project by
 * name, call ausgeben and read the produced file back. Expected dates rest on the station clock,
 * which stands at 5 March 2024 unless a test moves it. The GuiServices hooks belong to the whole
 * process, so a test that sets one takes it out again.
 */
#include "ReportStation.h"
#include "database/SideStorage.h"
#include "reports/AusJournal.h"
#include "reports/ExportName.h"
#include "reports/JournalQuery.h"
#include "reports/ReportWindows.h"
#include "reports/designer/ReportDesigner.h"
#include "reports/engine/PageRenderer.h"
#include "reports/engine/Project.h"
#include "reports/engine/ReportPreview.h"
#include "texts/WindowTextAudit.h"
#include "traces/TraceStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

using namespace kvt;
using namespace kvt::reports;

namespace {

// One day, with the times left at their defaults, which cover it from 00:00:00 to 23:59:59.
JournalPeriod march5() {
    return {QDate(2024, 3, 5), QDate(2024, 3, 5)};
}

// The delivery numbers the detail filter selects, in the filter's order.
QList<int> selected(test::ReportStation& s, const std::optional<SqlFilter>& filter) {
    // The filter is the tail of a statement and is joined directly to the table name. It is used
    // unchecked, so callers pass one that has a value; the case without a filter is tested
    // separately.
    Statement st = s.db().prepare(QStringLiteral("SELECT \"Nummer\" FROM \"Übernahmen\"") + filter->sql);
    test::bindFilter(st, filter->params);
    QList<int> out;
    while (st.step())
        out << st.int32(0);
    // Sorted by delivery number, so the expected lists hold whatever order the rows come in.
    std::sort(out.begin(), out.end());
    return out;
}

// Rows of a summary query as "key=sum".
QStringList summary(test::ReportStation& s, const std::optional<SqlFilter>& query, const QString& keyColumn) {
    // Unlike the detail filter, a summary query is a complete statement. Its columns are found by
    // name, so their order in the query does not matter. A sum of 1250 for GEN17 becomes
    // "GEN17=1250".
    Statement st = s.db().prepare(query->sql);
    test::bindFilter(st, query->params);
    QStringList out;
    while (st.step())
        out << st.text(st.columnIndex(keyColumn)) + u'=' +
                   QString::number(st.real(st.columnIndex(QStringLiteral("SummeGewicht"))));
    return out;
}

// The cells of a workbook's first sheet, row by row, each "A1=value" (shared or inline strings).
QList<QStringList> sheetRows(const QString& xlsx) {
    // A workbook is a zip archive; unzip -p writes one part of it to standard output. A part that
    // does not exist gives an empty string and so no rows.
    auto unzip = [&](const char* part) {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QString::fromLatin1(part)});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    QStringList shared;
    // Takes the first text element of each entry. The position in the list is the index that the
    // cells refer to, so no entry may be skipped.
    static const QRegularExpression si(QStringLiteral("<si>.*?<t[^>]*>(.*?)</t>.*?</si>"));
    for (auto m = si.globalMatch(unzip("xl/sharedStrings.xml")); m.hasNext();)
        shared << m.next().captured(1);
    QList<QStringList> rows;
    static const QRegularExpression row(QStringLiteral("<row[^>]*>(.*?)</row>"));
    // Four captures: the column letters, the other attributes, a plain value, or an inline text. A
    // cell without a value does not match and is absent from its row, which is why columns are
    // looked up by letter and not by position.
    static const QRegularExpression cell(
        QStringLiteral("<c r=\"([A-Z]+)\\d+\"([^>]*)>(?:<v>(.*?)</v>|<is><t[^>]*>(.*?)</t></is>)</c>"));
    const QString sheet = unzip("xl/worksheets/sheet1.xml");
    for (auto r = row.globalMatch(sheet); r.hasNext();) {
        QStringList cells;
        for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();) {
            const auto m = c.next();
            // With t="s" the value is an index into the shared strings, so 3 means the fourth
            // entry. Otherwise the plain value is taken, or the inline text when there is none.
            const QString value = m.captured(2).contains(QLatin1String("t=\"s\""))
                                      ? shared.value(m.captured(3).toInt())
                                      : (m.captured(3).isEmpty() ? m.captured(4) : m.captured(3));
            // The row number is dropped: cell F12 is kept as "F=" and its value.
            cells << m.captured(1) + u'=' + value;
        }
        rows << cells;
    }
    return rows;
}

// Splits at the first equals sign alone, so a value may contain more of them. A missing column
// gives an empty string, which toLongLong turns into 0.
QString cellOf(const QStringList& row, const QString& column) {
    for (const QString& c : row)
        if (c.section(u'=', 0, 0) == column)
            return c.section(u'=', 1);
    return {};
}

// The first column of the first row, or -1 when the query returns no row, so that a missing row
// differs from a sum of zero.
qint64 sqlNumber(test::ReportStation& s, const QString& sql) {
    Statement st = s.db().prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

// A German figure of the PDF ("12.001.500") as a number.
qint64 figure(const QString& text) {
    // Works on a copy, since remove() changes the string in place. Text that is no number after
    // the points are gone gives 0.
    return QString(text).remove(u'.').toLongLong();
}

// Cancels the job in the progress box once it has come this far.
struct CancelAt {
    // The comparison is "at least", because the progress may jump over the exact percentage. The
    // value is captured by copy, so the hook does not depend on the constructor's argument.
    explicit CancelAt(int percent) {
        report::GuiServices::setProgressHook([percent](QProgressDialog& box, int now) {
            if (now >= percent)
                box.cancel();
        });
    }
    // Takes the hook out at the end of the scope; otherwise the next job in the process would be
    // cancelled too.
    ~CancelAt() { report::GuiServices::setProgressHook({}); }
};

template <typename T> T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("control %s missing", name);
    return c;
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::isolateUserStore(); }
    // The window keeps its project and times in these settings, so without clearing them one test
    // would open with the choices of the one before.
    void init() { QSettings(QStringLiteral("KVT420"), QStringLiteral("KVT420")).clear(); }

    void periodKey_padsTheTimeToSixDigits() {
        // The hour keeps its leading zero, 080500 and not 80500. With 14 digits throughout,
        // comparing two keys as text gives the order in time.
        QCOMPARE(periodKey(QDate(2024, 3, 5), QTime(8, 5, 0)), QStringLiteral("20240305080500"));
        QCOMPARE(periodKey(QDate(2024, 12, 31), QTime(23, 59, 59)), QStringLiteral("20241231235959"));
    }

    void presets_data() {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // An invalid date means that there are no deliveries; the test body turns it into an empty
        // optional.
        const QDate none;
        QTest::newRow("today") << int(Preset::Heute) << QDate(2024, 3, 5) << none << QDate(2024, 3, 5)
                               << QDate(2024, 3, 5);
        QTest::newRow("February of a leap year")
            << int(Preset::Monat) << QDate(2024, 2, 10) << none << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        // Today is itself the last day of the month, and the range must not run into March.
        QTest::newRow("February of a common year")
            << int(Preset::Monat) << QDate(2023, 2, 28) << none << QDate(2023, 2, 1) << QDate(2023, 2, 28);
        QTest::newRow("April") << int(Preset::Monat) << QDate(2024, 4, 30) << none << QDate(2024, 4, 1)
                               << QDate(2024, 4, 30);
        QTest::newRow("December") << int(Preset::Monat) << QDate(2024, 12, 1) << none << QDate(2024, 12, 1)
                                  << QDate(2024, 12, 31);
        QTest::newRow("year") << int(Preset::Jahr) << QDate(2024, 3, 5) << none << QDate(2024, 1, 1)
                              << QDate(2024, 12, 31);
        // The range runs from the first delivery to today, not to the last delivery. Without any
        // delivery, as in the next row, it shrinks to today alone.
        QTest::newRow("all from the first delivery")
            << int(Preset::Alle) << QDate(2024, 3, 5) << QDate(2019, 7, 1) << QDate(2019, 7, 1)
            << QDate(2024, 3, 5);
        QTest::newRow("all without deliveries")
            << int(Preset::Alle) << QDate(2024, 3, 5) << none << QDate(2024, 3, 5) << QDate(2024, 3, 5);
    }
    void presets() {
        QFETCH(int, preset);
        QFETCH(QDate, today);
        QFETCH(QDate, first);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The preset travels through the data table as an int, which needs no meta type of its
        // own, and is cast back here.
        const auto range =
            presetRange(Preset(preset), today, first.isValid() ? std::optional<QDate>(first) : std::nullopt);
        QCOMPARE(range.first, from);
        QCOMPARE(range.second, to);
    }

    void journalKind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("details") << "Auswertung_Lieferungen Details" << int(JournalKind::Details);
        QTest::newRow("per supplier")
            << "Auswertung_Lieferungen Lieferanten" << int(JournalKind::PerSupplier);
        QTest::newRow("per day") << "Auswertung_Lieferungen Datum" << int(JournalKind::PerDay);
        // A name with both words counts as per day, wherever "Datum" stands; the next row swaps
        // the words to show that the order has no effect.
        QTest::newRow("Datum wins after")
            << "Auswertung_Lieferungen Lieferanten Datum" << int(JournalKind::PerDay);
        QTest::newRow("Datum wins before")
            << "Auswertung_Lieferungen Datum Lieferanten" << int(JournalKind::PerDay);
        // This name has neither "Datum" nor "Lieferanten", and must be known by its own words
        // instead of falling to Unknown.
        QTest::newRow("flagged deliveries")
            << "Auswertung_Lieferungen Wiegespur Auffällige Lieferungen" << int(JournalKind::Flagged);
        QTest::newRow("neither") << "Auswertung_Lieferungen Summen" << int(JournalKind::Unknown);
        // A lower-case "datum" is not recognised, so the kind depends on the exact spelling of the
        // project's file name.
        QTest::newRow("case matters") << "Auswertung_Lieferungen datum" << int(JournalKind::Unknown);
    }
    void journalKind() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(reports::journalKind(name)), kind);
    }

    void exportNames_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("name");
        // The same name and day in both styles: the journal writes 05_03_2024, the supplier list
        // and the labels 05.03.2024.
        QTest::newRow("journal") << int(ExportDate::Underscores)
                                 << "Auswertung_Lieferungen Details_05_03_2024";
        QTest::newRow("supplier list and labels")
            << int(ExportDate::Points) << "Auswertung_Lieferungen Details_05.03.2024";
    }
    void exportNames() {
        QFETCH(int, style);
        QFETCH(QString, name);
        QCOMPARE(exportBaseName(QStringLiteral("Auswertung_Lieferungen Details"), QDate(2024, 3, 5),
                                ExportDate(style)),
                 name);
    }

    void detailFilter_includesTheLastSecond_andNotTheNextDay() {
        test::ReportStation s;
        const qint64 huber = s.supplier(17, QStringLiteral("Huber"));
        // Two deliveries on each side of midnight, one second apart: 1 ends the day before, 2 and
        // 3 are the first and last second of the day, 4 opens the next. Just 2 and 3 may be
        // selected.
        s.delivery(huber, QStringLiteral("20240304"), QStringLiteral("235959"), 100, 1);
        s.delivery(huber, QStringLiteral("20240305"), QStringLiteral("000000"), 100, 2);
        s.delivery(huber, QStringLiteral("20240305"), QStringLiteral("235959"), 100, 3);
        s.delivery(huber, QStringLiteral("20240306"), QStringLiteral("000000"), 100, 4);
        QCOMPARE(selected(s, globalerFilter(march5(), {}, {})), QList<int>({2, 3}));
        // From noon on the delivery at 00:00:00 drops out, while the one at 23:59:59 stays, so the
        // end time is inclusive.
        JournalPeriod evening{QDate(2024, 3, 5), QDate(2024, 3, 5), QTime(12, 0, 0), QTime(23, 59, 59)};
        QCOMPARE(selected(s, globalerFilter(evening, {}, {})), QList<int>({3}));
    }

    void detailFilter_allSuppliers_takesInactiveOnes_butNeverThePlaceholder() {
        test::ReportStation s;
        const qint64 active = s.supplier(17, QStringLiteral("Huber"));
        const qint64 inactive = s.supplier(18, QStringLiteral("Maier"), 0);
        s.delivery(active, QStringLiteral("20240305"), QStringLiteral("080000"), 100, 1);
        s.delivery(inactive, QStringLiteral("20240305"), QStringLiteral("090000"), 100, 2);
        // A delivery booked on the row with supplier number 0. Choosing all suppliers leaves it
        // out, although the inactive supplier 18 is counted.
        s.delivery(s.placeholder(), QStringLiteral("20240305"), QStringLiteral("100000"), 100, 3);
        QCOMPARE(selected(s, globalerFilter(march5(), {}, {})), QList<int>({1, 2}));
    }

    void detailFilter_someSuppliers_takesOnlyTheirNumbers() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        const qint64 b = s.supplier(18, QStringLiteral("Maier"));
        const qint64 c = s.supplier(19, QStringLiteral("Zeller"), 0);
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 100, 1);
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("090000"), 100, 2);
        s.delivery(c, QStringLiteral("20240305"), QStringLiteral("100000"), 100, 3);
        // The false means "not all": just the listed suppliers are taken, by their LNummer and not
        // by their visible number.
        QCOMPARE(selected(s, globalerFilter(march5(), {false, {a}}, {})), QList<int>({1}));
        // An empty choice gives no filter at all, so a caller must check the optional before using
        // it.
        QVERIFY(!globalerFilter(march5(), {false, {}}, {}));
    }

    void detailFilter_aThousandSuppliers_fitsOneStatement() {
        test::ReportStation s;
        QList<qint64> chosen;
        Transaction t(s.db()); // one write, not two thousand
        for (int i = 1; i <= 1000; ++i) {
            const qint64 l = s.supplier(i, QStringLiteral("Lieferant %1").arg(i));
            s.delivery(l, QStringLiteral("20240305"), QStringLiteral("080000"), 10, i);
            // Supplier 500 is left out, so 999 remain. Had the filter ignored the list and taken
            // all suppliers, the count would be 1000 and the 500 would turn up.
            if (i != 500)
                chosen << l;
        }
        t.commit();
        const QList<int> numbers = selected(s, globalerFilter(march5(), {false, chosen}, {}));
        QCOMPARE(numbers.size(), 999);
        QVERIFY(!numbers.contains(500));
    }

    void summaries_sumPerSupplierAndPerDay() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        const qint64 b = s.supplier(18, QStringLiteral("Maier"));
        s.delivery(a, QStringLiteral("20240304"), QStringLiteral("080000"), 1000);
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 250);
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("090000"), 500);
        s.delivery(b, QStringLiteral("20240306"), QStringLiteral("090000"), 7);
        // The 7 kg of 6 March lie outside. Supplier 17 has 1000 + 250 = 1250 kg, supplier 18 has
        // 500 kg.
        const JournalPeriod p{QDate(2024, 3, 4), QDate(2024, 3, 5)};
        QCOMPARE(summary(s,
                         journalabfrage(JournalKind::PerSupplier, p, {},
                                        QStringLiteral(" ORDER BY \"AdresseNummer\"")),
                         QStringLiteral("GENNummer")),
                 QStringList({"GEN17=1250", "GEN18=500"}));
        // Restricted to supplier 18, the 250 kg of supplier 17 on the same day must not enter the
        // day's sum.
        QCOMPARE(summary(s, journalabfrage(JournalKind::PerDay, p, {false, {b}}, {}),
                         QStringLiteral("DatumBeginn")),
                 QStringList({"20240305=500"}));
        // A project of unknown kind gets no query; the window then shows a message instead of
        // printing.
        QVERIFY(!journalabfrage(JournalKind::Unknown, p, {}, {}));
    }

    void supplierList_onlyActiveWithDeliveriesInTheDates() {
        test::ReportStation s;
        // The supplier with the lower number has the later name, so the list can come out right
        // only if it is sorted by name. The trailing blanks must be gone in the result.
        const qint64 late = s.supplier(17, QStringLiteral("Zeller  "));
        const qint64 early = s.supplier(18, QStringLiteral("Alber"));
        const qint64 inactive = s.supplier(19, QStringLiteral("Maier"), 0);
        // Active but without a delivery, so not listed. The inactive supplier and the placeholder
        // have deliveries and still stay out, which leaves two.
        s.supplier(20, QStringLiteral("Ohne"));
        // One delivery in the last second of the day, the next in its first: the list goes by
        // dates and must hold both.
        s.delivery(late, QStringLiteral("20240305"), QStringLiteral("235959"), 1);
        s.delivery(early, QStringLiteral("20240305"), QStringLiteral("000001"), 1);
        s.delivery(inactive, QStringLiteral("20240305"), QStringLiteral("080000"), 1);
        s.delivery(s.placeholder(), QStringLiteral("20240305"), QStringLiteral("080000"), 1);
        const QList<JournalSupplier> list =
            suppliersWithDeliveries(s.db(), QDate(2024, 3, 5), QDate(2024, 3, 5));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, QStringLiteral("Alber"));
        QCOMPARE(list[1].name, QStringLiteral("Zeller"));
        QCOMPARE(list[1].lnummer, late);
    }

    void window_opensWithTodaysSuppliersSelected_andRemembersTimes() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        const qint64 b = s.supplier(18, QStringLiteral("Maier"));
        // Has no delivery today, so the list shows two entries and not three.
        s.supplier(19, QStringLiteral("Zeller"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 100, 1);
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("090000"), 100, 2);
        {
            AusJournal w;
            auto* list = child<QListWidget>(&w, "lstLieferanten");
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->selectedItems().size(), 2);
            QCOMPARE(child<QTimeEdit>(&w, "txtzeitvon")->text(), QStringLiteral("00:00:00"));
            QCOMPARE(child<QTimeEdit>(&w, "txtzeitbis")->text(), QStringLiteral("23:59:59"));
            // The captions of the month and year buttons follow the station clock, here March
            // 2024.
            QCOMPARE(child<QPushButton>(&w, "cmdMonat")->text(), QStringLiteral("März"));
            QCOMPARE(child<QPushButton>(&w, "cmdJahr")->text(), QStringLiteral("2024"));
            QVERIFY(child<QPushButton>(&w, "cmdLL")->isEnabled());
            // The changed times go through an output and a close; the second window below must
            // open with them and not with the defaults.
            child<QTimeEdit>(&w, "txtzeitvon")->setTime(QTime(6, 30, 0));
            child<QTimeEdit>(&w, "txtzeitbis")->setTime(QTime(18, 0, 0));
            w.ausgeben(Output::Pdf);
            w.reject();
        }
        AusJournal again;
        QCOMPARE(child<QTimeEdit>(&again, "txtzeitvon")->text(), QStringLiteral("06:30:00"));
        QCOMPARE(child<QTimeEdit>(&again, "txtzeitbis")->text(), QStringLiteral("18:00:00"));
        QVERIFY(test::logTexts(s.folder.path()).contains(QStringLiteral("    Auswertung Journal geöffnet")));
    }

    void window_monthPreset_inFebruary2024_runsToThe29th() {
        test::ReportStation s;
        // Moved before the window is built, since the caption and the preset are worked out from
        // today's date.
        s.clock.setNow(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
        AusJournal w;
        QCOMPARE(child<QPushButton>(&w, "cmdMonat")->text(), QStringLiteral("Februar"));
        child<QPushButton>(&w, "cmdMonat")->click();
        QCOMPARE(child<QDateEdit>(&w, "txtDatumVon")->date(), QDate(2024, 2, 1));
        QCOMPARE(child<QDateEdit>(&w, "txtDatumBis")->date(), QDate(2024, 2, 29));
    }

    void window_allPreset_startsAtTheFirstDelivery() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        // The newer delivery is inserted first, so the preset has to find the earliest date and
        // not the first row.
        s.delivery(a, QStringLiteral("20230615"), QStringLiteral("080000"), 100);
        s.delivery(a, QStringLiteral("20190701"), QStringLiteral("080000"), 100);
        AusJournal w;
        child<QPushButton>(&w, "cmdAlle")->click();
        QCOMPARE(child<QDateEdit>(&w, "txtDatumVon")->date(), QDate(2019, 7, 1));
        QCOMPARE(child<QDateEdit>(&w, "txtDatumBis")->date(), QDate(2024, 3, 5));
        // Two deliveries of one supplier make one entry. The list has followed the new dates
        // without a further call.
        QCOMPARE(child<QListWidget>(&w, "lstLieferanten")->count(), 1);
    }

    void window_noDeliveries_disablesTheOutput() {
        test::ReportStation s;
        AusJournal w;
        QCOMPARE(child<QListWidget>(&w, "lstLieferanten")->count(), 0);
        // With no supplier listed there is nothing to print, so the output button, the one beside
        // it and the output choice are all locked.
        for (const char* name : {"cmdLL", "cmdLLDown", "cboLL"})
            QVERIFY2(!w.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled(), name);
    }

    void window_detailPdf_namedWithUnderscores_printsThePeriodsDeliveries() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Müller \"Alm\" 100%"));
        // Inactive, so not in the window's list, yet expected in the PDF: as long as the whole
        // list stays selected, the filter takes all suppliers and not just the listed ones.
        const qint64 b = s.supplier(18, QStringLiteral("Maier"), 0);
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080500"), 1234, 1);
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("235959"), 4321, 2);
        // Midnight of the next day. Its 9.999 must not be printed, and would also spoil the total
        // of 2000 + 4321 = 6321.
        s.delivery(a, QStringLiteral("20240306"), QStringLiteral("000000"), 9999, 3);
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("120000"), 766, 4);
        AusJournal w;
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Auswertung_Lieferungen Details"));
        w.ausgeben(Output::Pdf);
        // The date in the name is today's, and the list shows that no second file was written.
        QCOMPARE(s.exports(), QStringList({"Auswertung_Lieferungen Details_05_03_2024.PDF"}));
        const QString text = test::pdfText(s.exportPath(s.exports().first()));
        QVERIFY2(text.contains(QStringLiteral("Milchhof Berger")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Talstraße 4 · 83646 Bad Tölz")));
        QVERIFY(text.contains(QStringLiteral("Müller \"Alm\" 100%")));
        QVERIFY2(text.contains(QStringLiteral("08:05:00")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Maier")));
        QVERIFY(text.contains(QStringLiteral("2.000")));  // subtotal of 17: 1234 + 766
        QCOMPARE(text.count(QStringLiteral("4.321")), 3); // 18's end weight, delivery and subtotal
        QVERIFY2(text.contains(QStringLiteral("6.321")), qPrintable(text)); // total
        QVERIFY(!text.contains(QStringLiteral("9.999")));
        QVERIFY(text.contains(QStringLiteral("Seite 1 von 1")));
        QVERIFY(s.messages.shown.isEmpty());
    }

    // A user opens the designer on the shipped detail journal, renames a column and saves: the PDF
    // and the workbook of the next runs carry the new title.
    void designer_onTheShippedDetailJournal_changeReachesPdfAndWorkbook() {
        test::ReportStation s;
        s.delivery(s.supplier(17, QStringLiteral("Huber")), QStringLiteral("20240305"),
                   QStringLiteral("080500"), 1234, 1);
        AusJournal w;
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Auswertung_Lieferungen Details"));
        bool saved = false;
        // The designer blocks inside ausgeben, so its handling is queued beforehand and runs in
        // its event loop. If no visible designer is found, the flag stays false and the test
        // fails.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<report::ReportDesigner*>(top); d && d->isVisible()) {
                    child<QTableWidget>(d, "grdSpalten")->setCurrentCell(5, 0); // "Probe"
                    QLineEdit* title = child<QLineEdit>(d, "txtTitel");
                    // Selects the old title so that the typed one replaces it instead of being
                    // added to it.
                    title->selectAll();
                    QTest::keyClicks(title, QStringLiteral("Probe-Nr."));
                    QTest::keyClick(title, Qt::Key_Return);
                    // A picture of the designer is written just when this environment variable
                    // names a folder; an ordinary run skips the step.
                    if (const QString shots = qEnvironmentVariable("KVT_DESIGNER_SHOTS"); !shots.isEmpty()) {
                        d->refreshPreview();
                        d->grab().save(QDir(shots).filePath(QStringLiteral("designer-shipped-details.png")));
                    }
                    // Saved before the reject, which closes the designer and lets ausgeben return.
                    saved = d->save();
                    d->reject();
                    return;
                }
        });
        w.ausgeben(Output::Designer);
        QVERIFY(saved);
        // A new run on the same window has to read the project again, since the title was changed
        // on disk after the window opened.
        w.ausgeben(Output::Pdf);
        const QString text =
            test::pdfText(s.exportPath(QStringLiteral("Auswertung_Lieferungen Details_05_03_2024.PDF")));
        QVERIFY2(text.contains(QStringLiteral("Probe-Nr.")), qPrintable(text));
        w.ausgeben(Output::Excel);
        QProcess unzip;
        // The title is searched in the raw sheet, so it has to stand there as an inline text and
        // not as an index into the shared strings.
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"),
                     s.exportPath(QStringLiteral("Auswertung_Lieferungen Details_05_03_2024.xlsx")),
                     QStringLiteral("xl/worksheets/sheet1.xml")});
        QVERIFY(unzip.waitForFinished(30000));
        const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
        QVERIFY2(sheet.contains(QStringLiteral("Probe-Nr.")), qPrintable(s.exports().join(u',') + sheet));
        QVERIFY(s.messages.shown.isEmpty());
    }

    void window_oneSupplierDeselected_printsOnlyTheOthers() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        const qint64 b = s.supplier(18, QStringLiteral("Maier"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 1111, 1);
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("090000"), 2222, 2);
        AusJournal w;
        // The list is sorted by name, so the first entry is Huber. With one entry deselected the
        // filter goes by the chosen suppliers instead of all.
        child<QListWidget>(&w, "lstLieferanten")->item(0)->setSelected(false); // Huber
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Auswertung_Lieferungen Details"));
        w.ausgeben(Output::Pdf);
        // value(0) gives an empty name when nothing was exported, so the check on the text fails
        // and prints what was read, where first() on an empty list would not be allowed.
        const QString text = test::pdfText(s.exportPath(s.exports().value(0)));
        QVERIFY2(text.contains(QStringLiteral("2.222")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Huber")));
    }

    void window_summaries_printTheirSums_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("expected");
        // Supplier 17 has 500 + 1000 = 1.500 kg, supplier 18 has 2.000 kg, together 3.500 kg.
        QTest::newRow("per supplier")
            << "Auswertung_Lieferungen Lieferanten"
            << QStringList{"GEN17", "EVS18", "Huber", "1.500", "2.000", "3.500", "Summe (2 Lieferanten)"};
        // The same deliveries by day: Tuesday has 1000 + 2000 = 3.000 kg, and the total is again
        // 3.500 kg.
        QTest::newRow("per day") << "Auswertung_Lieferungen Datum"
                                 << QStringList{"Montag", "04.03.2024", "Dienstag",      "05.03.2024",
                                                "3.000",  "3.500",      "Summe (2 Tage)"};
    }
    void window_summaries_printTheirSums() {
        QFETCH(QString, project);
        QFETCH(QStringList, expected);
        test::ReportStation s;
        s.clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        const qint64 b = s.supplier(18, QStringLiteral("Maier"));
        s.delivery(a, QStringLiteral("20240304"), QStringLiteral("080000"), 500);
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 1000);
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("090000"), 2000);
        AusJournal w;
        child<QDateEdit>(&w, "txtDatumVon")->setDate(QDate(2024, 3, 4));
        // Setting the date from code does not reload the list; that happens when the input is
        // left. The call stands in for it.
        w.lieferantenladen();
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(project);
        w.ausgeben(Output::Pdf);
        // The period begins on 4 March, but the name carries the day of the output.
        QCOMPARE(s.exports(), QStringList({project + QStringLiteral("_05_03_2024.PDF")}));
        const QString text = test::pdfText(s.exportPath(s.exports().first()));
        for (const QString& e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" missing in\n") + text));
    }

    // The flagged deliveries of the period with their findings, from the weight traces beside the
    // station database; deliveries without findings, abandoned logons and other days stay out.
    void window_flaggedDeliveries_printsThoseWithFindingsOnly() {
        // The storage beside the database is shared by the process, so it is cleared before and
        // after this test. The traces are registered before the station opens its database.
        sidestorage::clearForTest();
        traces::registerStorage();
        test::ReportStation s;
        s.clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        const qint64 b = s.supplier(18, QStringLiteral("Maier"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 1234, 41);
        // Must follow the insert directly, because a further insert would change the last id. The
        // trace is tied to its delivery by this key.
        const qint64 flagged = s.db().lastInsertId();
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("090000"), 2000, 42);
        const qint64 clean = s.db().lastInsertId();
        s.delivery(b, QStringLiteral("20240304"), QStringLiteral("090000"), 3000, 43);
        const qint64 earlier = s.db().lastInsertId();
        // Stores one trace. An empty finding leaves mask and texts at their defaults, which means
        // no findings; a missing lnummer is a trace without a delivery.
        auto store = [&](std::optional<qint64> lnummer, const QString& day, const QString& finding) {
            traces::StoredTrace row;
            row.lnummer = lnummer;
            row.beginDate = day;
            if (!finding.isEmpty()) {
                // All stored findings carry the same bit, whatever their text says: the report is
                // checked by the text, and the mask just has to differ from empty.
                row.findings.mask = quint32(traces::Finding::PumpRanOn);
                row.findings.texts << finding;
            }
            traces::store(s.db(), row);
        };
        store(flagged, "20240305", QStringLiteral("Pumpe lief 13,5 s nach der letzten Gewichtsänderung"));
        store(clean, "20240305", QString());
        store(earlier, "20240304", QStringLiteral("Waage 4,0 s ohne Antwort"));
        store(std::nullopt, "20240305", QStringLiteral("Anfangsgewicht nicht stabil"));
        AusJournal w;
        const QString project = QStringLiteral("Auswertung_Lieferungen Wiegespur Auffällige Lieferungen");
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(project);
        // On a combo box that is not editable setCurrentText ignores an unknown text, so this
        // proves that the project exists and is the one being printed.
        QCOMPARE(child<QComboBox>(&w, "cboLLFilter")->currentText(), project);
        w.ausgeben(Output::Pdf);
        QCOMPARE(s.exports(), QStringList({project + QStringLiteral("_05_03_2024.PDF")}));
        const QString text = test::pdfText(s.exportPath(s.exports().first()));
        // (The PDF's text may join "ff" into one glyph: the heading is found by its second half.)
        for (const char* e : {"Lieferungen – Befunde der Wiegespuren", "Lief.-Nr.", "41", "05.03.2024", "Huber", "1.234",
                              "Pumpe lief 13,5 s nach der letzten Gewichtsänderung", "Summe (1 Lieferung)"})
            QVERIFY2(text.contains(QString::fromUtf8(e)),
                     qPrintable(QString::fromUtf8(e) + " missing in\n" + text));
        // Each text belongs to a trace that must stay out: Maier and 2.000 to the delivery without
        // findings, 3.000 and the scale's silence to the day before, the last to the trace without
        // a delivery.
        for (const char* e : {"Maier", "2.000", "3.000", "Waage 4,0 s", "Anfangsgewicht"})
            QVERIFY2(!text.contains(QString::fromUtf8(e)),
                     qPrintable(QString::fromUtf8(e) + " printed in\n" + text));
        sidestorage::clearForTest();
    }

    void window_perSupplierSummary_aMissingNumber_isNotTakenFromTheRowBefore() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        const qint64 b = s.supplier(18, QStringLiteral("Maier"));
        // Supplier 18 loses its GEN number, so its row has an empty field after a row that has
        // one.
        s.db().exec(QStringLiteral("UPDATE \"Adressen\" SET \"GENNummer\" = NULL WHERE \"Nummer\" = 18"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 500);
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("090000"), 700);
        AusJournal w;
        child<QComboBox>(&w, "cboLLFilter")
            ->setCurrentText(QStringLiteral("Auswertung_Lieferungen Lieferanten"));
        w.ausgeben(Output::Pdf);
        const QString text = test::pdfText(s.exportPath(s.exports().value(0)));
        QVERIFY2(text.contains(QStringLiteral("EVS18")), qPrintable(text));
        // Once, on Huber's row. A second GEN17 would mean that the empty field had kept the value
        // of the row before.
        QCOMPARE(text.count(QStringLiteral("GEN17")), 1);
    }

    void window_outputs_reachTheirTargets_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("file"); // in the export folder; empty for none
        // Both kinds of project run through each output: the detail journal and a summary take
        // different queries.
        for (const char* p : {"Auswertung_Lieferungen Details", "Auswertung_Lieferungen Lieferanten"}) {
            const QString name = QString::fromUtf8(p);
            QTest::addRow("%s, preview", p) << name << int(Output::Preview) << QString();
            QTest::addRow("%s, printer", p) << name << int(Output::Printer) << QString();
            QTest::addRow("%s, Excel", p)
                << name << int(Output::Excel) << name + QStringLiteral("_05_03_2024.xlsx");
        }
    }
    void window_outputs_reachTheirTargets() {
        QFETCH(QString, project);
        QFETCH(int, output);
        QFETCH(QString, file);
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 1234);
        QTemporaryDir printed;
        // Sends the printer output to a file, so the run needs no printer and the printed text can
        // be read.
        report::GuiServices::setPrinterFile(printed.filePath(QStringLiteral("printer.pdf")));
        int previewPages = 0;
        // The hook receives the preview and notes the page count. It refers to a local variable,
        // so it must be gone before this function returns.
        report::GuiServices::setPreviewHook(
            [&](report::ReportPreview&) { previewPages = report::reportEngine().pageCount(); });
        AusJournal w;
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(project);
        w.ausgeben(Output(output));
        // Both seams are reset ahead of the checks, because a failing QVERIFY leaves the function
        // at once and would skip anything below it.
        report::GuiServices::setPrinterFile({});
        report::GuiServices::setPreviewHook({});
        QVERIFY(s.messages.shown.isEmpty());
        // Preview and printer leave the export folder empty; the Excel output leaves exactly its
        // one file.
        QCOMPARE(s.exports(), file.isEmpty() ? QStringList() : QStringList{file});
        QCOMPARE(previewPages, output == int(Output::Preview) ? 1 : 0);
        if (output == int(Output::Printer))
            QVERIFY(test::pdfText(printed.filePath(QStringLiteral("printer.pdf")))
                        .contains(QStringLiteral("1.234")));
    }

    void window_emptySummary_saysSo_andPrintsNothing() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 500);
        AusJournal w;
        // The delivery at 08:00 falls out of the period, but the supplier stays listed because the
        // list goes by dates. So the output is still possible and finds no rows.
        child<QTimeEdit>(&w, "txtzeitvon")->setTime(QTime(9, 0, 0));
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Auswertung_Lieferungen Datum"));
        w.ausgeben(Output::Pdf);
        QVERIFY(s.exports().isEmpty());
        QCOMPARE(s.messages.shown.size(), 1);
        QCOMPARE(s.messages.shown[0].title, meldungstitel(Title::Bedienungsfehler));
        // The expected text is the catalogue entry kept under AusLagerbestand, not one of this
        // window's own.
        QCOMPARE(s.messages.shown[0].text,
                 catalogueText(QStringLiteral("AusLagerbestand"), QStringLiteral("Allgemein"),
                               QStringLiteral("Datensatz")));
    }

    void window_badInput_saysSo_andPrintsNothing_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QTime>("toTime");
        QTest::addColumn<int>("title");
        // The catalogue entry with which the message must begin.
        QTest::addColumn<QString>("property");
        // The dates are today; the supplier list is full, only the times turn the period round.
        QTest::newRow("period ends before it begins")
            << "Auswertung_Lieferungen Details" << QTime(6, 0, 0) << int(Title::Eingabefehler) << "zeitraum";
        QTest::newRow("project of no known kind") << "Auswertung_Lieferungen Summen" << QTime(23, 59, 59)
                                                  << int(Title::Bedienungsfehler) << "keineAbfrage";
    }
    void window_badInput_saysSo_andPrintsNothing() {
        QFETCH(QString, project);
        QFETCH(QTime, toTime);
        QFETCH(int, title);
        QFETCH(QString, property);
        test::ReportStation s;
        // A valid project under a name that fits no kind, so that the name and not the content
        // causes the message. The copy is made before the window opens.
        QFile::copy(s.reportPath(QStringLiteral("Auswertung_Lieferungen Datum.lst")),
                    s.reportPath(QStringLiteral("Auswertung_Lieferungen Summen.lst")));
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 500);
        AusJournal w;
        // From 07:00 on, the row with the end at 06:00 gives a period that ends before it begins,
        // on one and the same day.
        child<QTimeEdit>(&w, "txtzeitvon")->setTime(QTime(7, 0, 0));
        child<QTimeEdit>(&w, "txtzeitbis")->setTime(toTime);
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(project);
        w.ausgeben(Output::Pdf);
        QVERIFY(s.exports().isEmpty());
        QCOMPARE(s.messages.shown.size(), 1);
        QCOMPARE(s.messages.shown[0].title, meldungstitel(Title(title)));
        // Compared by its beginning, since the message may go on after the catalogue text.
        QVERIFY(s.messages.shown[0].text.startsWith(
            catalogueText(QStringLiteral("AusJournal"), QStringLiteral("Allgemein"), property)));
    }

    void window_projectSortThatIsNotAColumnList_isRefused() {
        test::ReportStation s;
        QFile f(s.reportPath(QStringLiteral("Auswertung_Lieferungen Details.lst")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray content = f.readAll();
        f.close();
        // The sort line must be a list of columns, and this one holds a second statement. If the
        // original line were not found, the file would stay as it was, the journal would be
        // exported and the next check would fail.
        content.replace("SORT=AdresseNummer, DatumBeginn, ZeitBeginn", "SORT=1; DELETE FROM \"Übernahmen\"");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 500);
        AusJournal w;
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Auswertung_Lieferungen Details"));
        w.ausgeben(Output::Pdf);
        QVERIFY(s.exports().isEmpty());
        QCOMPARE(s.messages.shown.size(), 1);
        // The delivery must still be there: the output stops with one message before any part of
        // the sort line takes effect.
        Statement count = s.db().prepare(QStringLiteral("SELECT COUNT(*) FROM \"Übernahmen\""));
        QVERIFY(count.step());
        QCOMPARE(count.int32(0), 1);
    }

    void window_enterMovesThroughTheInputs_toCloseWhenOutputIsDisabled() {
        test::ReportStation s;
        AusJournal w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // There are no deliveries, so the output controls are disabled and Enter passes from the
        // project choice straight to the close button.
        const char* order[] = {"lstLieferanten", "txtDatumVon", "txtzeitvon",   "txtDatumBis",
                               "txtzeitbis",     "cboLLFilter", "cmdschliessen"};
        w.findChild<QWidget*>(QString::fromLatin1(order[0]))->setFocus();
        for (int i = 1; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(order[i]));
        }
        // The last Enter has just moved the focus to the close button and must not press it as
        // well.
        QVERIFY(w.isVisible());
    }

    void window_leavingADateInput_listsTheSuppliersOfTheNewRange() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        s.delivery(a, QStringLiteral("20240301"), QStringLiteral("080000"), 100);
        AusJournal w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* from = child<QDateEdit>(&w, "txtDatumVon");
        // The input needs the focus first: the list is reloaded when it is left, and an input
        // without the focus cannot be left.
        from->setFocus();
        from->setDate(QDate(2024, 3, 1));
        QCOMPARE(child<QListWidget>(&w, "lstLieferanten")->count(), 0); // not before the input is left
        child<QListWidget>(&w, "lstLieferanten")->setFocus();
        QCOMPARE(child<QListWidget>(&w, "lstLieferanten")->count(), 1);
        // The output was locked while the list was empty and must be released together with the
        // reload.
        QVERIFY(child<QPushButton>(&w, "cmdLL")->isEnabled());
    }

    void window_closing_remembersTheProject() {
        test::ReportStation s;
        {
            AusJournal w;
            child<QComboBox>(&w, "cboLLFilter")
                ->setCurrentText(QStringLiteral("Auswertung_Lieferungen Datum"));
            // Escape closes a QDialog through reject, so the project must be stored on this way
            // out too.
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(!w.isVisible());
        }
        AusJournal again;
        QCOMPARE(child<QComboBox>(&again, "cboLLFilter")->currentText(),
                 QStringLiteral("Auswertung_Lieferungen Datum"));
    }

    // A month of a busy station: more deliveries than the old cut of 9 999 rows. Every delivery is
    // in the PDF and the workbook; the total and each supplier's subtotal equal the database's sums.
    void detailJournal_beyond9999Deliveries_printsEveryOneWithExactSums() {
        test::ReportStation s;
        QList<qint64> suppliers;
        // Numbers 101 to 107 with the names "Lieferant A" to "Lieferant G"; the single letter at
        // the end is what the subtotal pattern below relies on.
        for (int i = 0; i < 7; ++i)
            suppliers << s.supplier(101 + i, QStringLiteral("Lieferant %1").arg(QChar(u'A' + i)));
        {
            Transaction t(s.db());
            // 7919 leaves 2 when divided by 7, so the suppliers take turns: 1714 deliveries each,
            // and one more for C, E and G. The days run from 01 to 28 and the weights from 700 to
            // 1600 kg; delivery 1 goes to C on day 02 with 737 kg.
            for (int i = 1; i <= 12001; ++i)
                s.delivery(suppliers[(i * 7919) % 7],
                           QStringLiteral("202403%1").arg(1 + i % 28, 2, 10, QChar(u'0')),
                           QStringLiteral("%1").arg(i % 86400, 6, 10, QChar(u'0')), 700 + (i * 37) % 901, i);
            t.commit();
        }
        // The expected figures are summed by the database and not by the test, so the report is
        // measured against the stored rows.
        const qint64 total = sqlNumber(s, QStringLiteral("SELECT SUM(\"Gewicht\") FROM \"Übernahmen\""));
        QMap<qint64, qint64> sums, counts; // by supplier number
        Statement st = s.db().prepare(QStringLiteral(
            "SELECT \"AdresseNummer\", SUM(\"Gewicht\"), COUNT(*) FROM \"Übernahmen\" GROUP BY 1"));
        while (st.step()) {
            sums[st.int64(0)] = st.int64(1);
            counts[st.int64(0)] = st.int64(2);
        }
        AusJournal w;
        // Sets the whole of March 2024, which covers all 28 days used above; the window opened on
        // today alone.
        child<QPushButton>(&w, "cmdMonat")->click();
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Auswertung_Lieferungen Details"));
        w.ausgeben(Output::Pdf);
        w.ausgeben(Output::Excel);
        QVERIFY(s.messages.shown.isEmpty());

        const QString text =
            test::pdfText(s.exportPath(QStringLiteral("Auswertung_Lieferungen Details_05_03_2024.PDF")));
        // A set, so 12001 entries mean 12001 different sample numbers, and a row printed twice
        // cannot hide a missing one.
        QSet<QString> samples;
        static const QRegularExpression sample(QStringLiteral("\\bP(\\d+)\\b"));
        for (auto m = sample.globalMatch(text); m.hasNext();)
            samples.insert(m.next().captured(1));
        QCOMPARE(samples.size(), 12001);
        // A subtotal line holds the count, the supplier number, the name and the sum, and nothing
        // else may stand on it. "Lieferung(?:en)?" allows for a single delivery.
        static const QRegularExpression subtotal(
            QStringLiteral("^\\s*([\\d.]+) Lieferung(?:en)?\\s+(\\d+)\\s+Lieferant \\w\\s+([\\d.]+)\\s*$"),
            QRegularExpression::MultilineOption);
        QMap<qint64, qint64> printedSums, printedCounts;
        for (auto m = subtotal.globalMatch(text); m.hasNext();) {
            const auto line = m.next();
            // Added and not assigned: a subtotal printed twice would double the figure and fail
            // the comparison, instead of going unnoticed.
            printedCounts[line.captured(2).toLongLong()] += figure(line.captured(1));
            printedSums[line.captured(2).toLongLong()] += figure(line.captured(3));
        }
        QCOMPARE(printedSums, sums);
        QCOMPARE(printedCounts, counts);
        static const QRegularExpression closing(
            QStringLiteral("^\\s*12\\.001 Lieferungen\\s+Gesamt\\s+([\\d.]+)\\s*$"),
            QRegularExpression::MultilineOption);
        const auto last = closing.match(text);
        // The total stands at the end, so a failure shows the last 2000 characters and not the
        // whole text.
        QVERIFY2(last.hasMatch(), qPrintable(text.right(2000)));
        QCOMPARE(figure(last.captured(1)), total);

        // The workbook: the same rows, subtotals and total, as numbers.
        const QList<QStringList> rows =
            sheetRows(s.exportPath(QStringLiteral("Auswertung_Lieferungen Details_05_03_2024.xlsx")));
        qint64 rowSum = 0, rowCount = 0;
        QMap<qint64, qint64> sheetSums;
        QString sheetTotal;
        for (const QStringList& r : rows) {
            // The kind of row is told by its cells: a sample number in F marks a delivery, whose
            // weight is in I. toLongLong gives 0 for a text like "1.234", so the sums come out
            // right only if the weights are plain numbers.
            if (sample.match(cellOf(r, QStringLiteral("F"))).hasMatch()) {
                rowSum += cellOf(r, QStringLiteral("I")).toLongLong();
                ++rowCount;
            } else if (cellOf(r, QStringLiteral("E")) == QLatin1String("Gesamt")) {
                // Tested before the subtotals, because a total line may also speak of
                // "Lieferungen" in column A.
                sheetTotal = cellOf(r, QStringLiteral("I"));
            } else if (cellOf(r, QStringLiteral("A")).contains(QLatin1String("Lieferung"))) {
                // A subtotal row has the supplier number in D and the sum in I. Adding them up
                // again shows a repeated row as a wrong sum.
                sheetSums[cellOf(r, QStringLiteral("D")).toLongLong()] +=
                    cellOf(r, QStringLiteral("I")).toLongLong();
            }
        }
        QCOMPARE(rowCount, 12001);
        QCOMPARE(rowSum, total);
        QCOMPARE(sheetTotal.toLongLong(), total);
        QCOMPARE(sheetSums, sums);
    }

    // 123 456 789 kg prints whole in every shipped journal, and their weight columns are wide
    // enough for 999.999.999 in bold, so that no figure has to be drawn smaller.
    void shippedProjects_printBigTotalsWhole_data() {
        QTest::addColumn<QString>("project");
        QTest::newRow("details") << "Auswertung_Lieferungen Details";
        QTest::newRow("per supplier") << "Auswertung_Lieferungen Lieferanten";
        QTest::newRow("per day") << "Auswertung_Lieferungen Datum";
    }
    void shippedProjects_printBigTotalsWhole() {
        QFETCH(QString, project);
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        // Three times 41152263 kg is 123456789 kg, which is the supplier's sum, the day's sum and
        // the total alike, so one figure serves all three projects.
        for (int i = 0; i < 3; ++i)
            s.delivery(a, QStringLiteral("20240305"), QStringLiteral("0%10000").arg(i + 7), 41152263, i + 1);
        AusJournal w;
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(project);
        w.ausgeben(Output::Pdf);
        const QString text = test::pdfText(s.exportPath(project + QStringLiteral("_05_03_2024.PDF")));
        QVERIFY2(text.contains(QStringLiteral("123.456.789")), qPrintable(text));

        QString error;
        const auto p = report::projectfile::read(s.reportPath(project + QStringLiteral(".lst")), &error);
        QVERIFY2(p, qPrintable(error));
        for (const report::Column& c : p->list.tables.first().columns) {
            // Just the weight columns are measured: a number format beginning with N and a title
            // ending in kg.
            if (!c.format.startsWith(u'N') || !c.title.endsWith(QLatin1String("kg")))
                continue;
            report::FontSpec font = c.font;
            font.bold = c.aggregate != report::Aggregate::None; // sums stand on bold lines
            // The width is measured with the report's own text measure plus 1.6 mm, in the
            // column's font, and must fit the width given in the project.
            const double needed = report::textWidthMm(QStringLiteral("999.999.999"), font) + 1.6;
            QVERIFY2(
                needed <= c.widthMm,
                qPrintable(QStringLiteral("%1: %2 mm of %3 mm").arg(c.title).arg(needed).arg(c.widthMm)));
        }
    }

    // Cancel in the progress box: no new file under the export name (the earlier one stays as it
    // was), nothing printed.
    void cancelInTheProgressBox_leavesNothingBehind_data() {
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("file");
        QTest::newRow("PDF") << int(Output::Pdf) << "Auswertung_Lieferungen Details_05_03_2024.PDF";
        QTest::newRow("Excel") << int(Output::Excel) << "Auswertung_Lieferungen Details_05_03_2024.xlsx";
        QTest::newRow("printer") << int(Output::Printer) << "";
    }
    void cancelInTheProgressBox_leavesNothingBehind() {
        QFETCH(int, output);
        QFETCH(QString, file);
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        // Enough rows for a job that is still under way when the progress box reaches 50 percent.
        for (int i = 1; i <= 300; ++i)
            s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 1000, i);
        QTemporaryDir printed;
        const QString printerFile = printed.filePath(QStringLiteral("printer.pdf"));
        // Set for all three outputs, so the check at the end also shows that a cancelled export
        // sends nothing to the printer.
        report::GuiServices::setPrinterFile(printerFile);
        AusJournal w;
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Auswertung_Lieferungen Details"));
        QByteArray before;
        if (!file.isEmpty()) {
            // This first run is not cancelled. Its bytes are the measure for what must remain
            // after the cancelled one.
            w.ausgeben(Output(output)); // the earlier export of the same name
            QFile f(s.exportPath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
            // One more delivery, so a second run that did replace the file would write other
            // content and be noticed.
            s.delivery(a, QStringLiteral("20240305"), QStringLiteral("090000"), 777, 301);
        }
        {
            // The block limits the hook to this one run; it is gone before the checks begin.
            CancelAt cancel(50);
            w.ausgeben(Output(output));
        }
        report::GuiServices::setPrinterFile({});
        // A cancel is the user's own choice and brings no message. The engine must be idle again
        // and name no export file.
        QVERIFY(s.messages.shown.isEmpty());
        QVERIFY(!report::reportEngine().isRunning());
        QVERIFY(report::reportEngine().exportFile().isEmpty());
        QCOMPARE(s.exports(), file.isEmpty() ? QStringList() : QStringList{file});
        if (!file.isEmpty()) {
            QFile f(s.exportPath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll() == before);
        }
        QVERIFY(!QFile::exists(printerFile));
        // Looks for remains with the ending .part next to the earlier export.
        QVERIFY(
            QDir(s.folder.path(QStringLiteral("Exporte"))).entryList({QStringLiteral("*.part")}).isEmpty());
    }

    // The designer opens a detail project whatever its sort line, the period or the suppliers, and
    // shows the refused sort line there.
    void designer_opensADetailProjectWithARefusedSortLine() {
        test::ReportStation s;
        QFile f(s.reportPath(QStringLiteral("Auswertung_Lieferungen Details.lst")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray content = f.readAll();
        f.close();
        // The same line that stops a print with a message. Here the project must open all the
        // same, as the designer is the place to correct it.
        content.replace("SORT=AdresseNummer, DatumBeginn, ZeitBeginn", "SORT=1; DELETE FROM \"Übernahmen\"");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        AusJournal w; // no deliveries today: no supplier listed
        child<QTimeEdit>(&w, "txtzeitbis")->setTime(QTime(6, 0, 0)); // and the period turned round
        child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Auswertung_Lieferungen Details"));
        QString problem;
        bool opened = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<report::ReportDesigner*>(top); d && d->isVisible()) {
                    opened = true;
                    // Read while the designer is open; after the reject its controls may no longer
                    // exist.
                    problem = child<QLabel>(d, "panSortFehler")->text();
                    d->reject();
                }
        });
        w.ausgeben(Output::Designer);
        QVERIFY(opened);
        // The designer's error label quotes the refused line, so the user sees what is wrong.
        QVERIFY2(problem.contains(QStringLiteral("DELETE")), qPrintable(problem));
        // The error stands in the designer alone, and neither the reversed times nor the empty
        // supplier list bring a message.
        QVERIFY(s.messages.shown.isEmpty());
    }

    void allPreset_passesOverAnEmptyFirstDate() {
        test::ReportStation s;
        const qint64 a = s.supplier(17, QStringLiteral("Huber"));
        s.delivery(a, QStringLiteral("20230615"), QStringLiteral("080000"), 100);
        s.delivery(a, QStringLiteral("20190701"), QStringLiteral("080000"), 200);
        // The weight picks out the delivery of 2023. As text, an empty date sorts before any
        // other, so a plain minimum would return it instead of 1 July 2019.
        s.db().exec(QStringLiteral("UPDATE \"Übernahmen\" SET \"DatumBeginn\" = '' WHERE \"Gewicht\" = 100"));
        QCOMPARE(firstDeliveryDate(s.db()), std::optional<QDate>(QDate(2019, 7, 1)));
    }

    void perSupplierSummary_aMissingSupplierNumber_printsEmpty() {
        test::ReportStation s;
        // The number is looked for as a whole word: "417" alone counts, while GEN417 and EVS417 do
        // not, because a letter stands directly before the digits.
        const qint64 a = s.supplier(417, QStringLiteral("Huber"));
        const qint64 b = s.supplier(418, QStringLiteral("Maier"));
        s.delivery(a, QStringLiteral("20240305"), QStringLiteral("080000"), 500);
        s.delivery(b, QStringLiteral("20240305"), QStringLiteral("090000"), 700);
        // The number is emptied on the delivery and not on the supplier, since the summary reads
        // the copy stored with the delivery.
        s.db().exec(
            QStringLiteral("UPDATE \"Übernahmen\" SET \"AdresseNummer\" = NULL WHERE \"Gewicht\" = 700"));
        AusJournal w;
        child<QComboBox>(&w, "cboLLFilter")
            ->setCurrentText(QStringLiteral("Auswertung_Lieferungen Lieferanten"));
        w.ausgeben(Output::Pdf);
        const QString text = test::pdfText(s.exportPath(s.exports().value(0)));
        QVERIFY2(text.contains(QStringLiteral("Maier")), qPrintable(text));
        // Once, on Huber's row. If Maier's empty number had kept the value of the row before, it
        // would be two.
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\b417\\b"))), 1);
    }

    // Suppliers in the language's order: the window's list, and a per-supplier summary whose
    // project sorts by name.
    void names_inGermanOrder_inTheListAndTheSummary() {
        test::ReportStation s;
        int n = 1;
        // Entered out of order and numbered in that order, so neither the number nor the order of
        // insertion gives the expected list.
        for (const char* name : {"Zorn", "Öttl", "abel", "Ohne", "Ökohof", "Abel"}) {
            const qint64 l = s.supplier(n, QString::fromUtf8(name));
            s.delivery(l, QStringLiteral("20240305"), QStringLiteral("080000"), 100 * n);
            ++n;
        }
        // Case is secondary and an umlaut sorts with its base letter: Ohne, Ökohof, Öttl by h, k,
        // t. By character code Zorn would come before abel, Ökohof and Öttl.
        const QStringList german{"abel", "Abel", "Ohne", "Ökohof", "Öttl", "Zorn"};
        AusJournal w;
        QStringList listed;
        auto* list = child<QListWidget>(&w, "lstLieferanten");
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        QCOMPARE(listed, german);
        QFile f(s.reportPath(QStringLiteral("Auswertung_Lieferungen Lieferanten.lst")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray content = f.readAll();
        f.close();
        // The shipped project sorts by supplier number. With the name in its place, the summary
        // has to follow the same order as the list.
        content.replace("SORT=AdresseNummer", "SORT=AdresseBezeichnung");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        child<QComboBox>(&w, "cboLLFilter")
            ->setCurrentText(QStringLiteral("Auswertung_Lieferungen Lieferanten"));
        w.ausgeben(Output::Pdf);
        const QString text = test::pdfText(s.exportPath(s.exports().value(0)));
        QStringList printed;
        // Supplier rows are known by their GEN number. After the runs of blanks are reduced to
        // one, the second word is the name, which works because the number comes first and no name
        // here has a blank.
        for (const QString& line : text.split(u'\n'))
            if (line.contains(QRegularExpression(QStringLiteral("GEN\\d"))))
                printed << line.simplified().section(u' ', 1, 1);
        QCOMPARE(printed, german);
        QVERIFY2(text.contains(QStringLiteral("Summe (6 Lieferanten)")), qPrintable(text));
    }

    void window_hasEveryTextInEveryLanguage() {
        test::ReportStation s;
        AusJournal w;
        // Compared with an empty list and not just tested for emptiness, so a failure shows an
        // entry that is missing.
        QCOMPARE(test::missingWindowTexts(&w), QStringList());
    }

    void entryPoint_opensTheWindowModally() {
        test::ReportStation s;
        QString opened;
        QTimer::singleShot(0, qApp, [&] {
            QWidget* w = QApplication::activeModalWidget();
            opened = w ? w->objectName() : QString();
            test::rejectNextModal();
        });
        // Returns only after the window has closed, so the timer above must already be waiting to
        // read the name and reject it.
        ausJournal(nullptr);
        QCOMPARE(opened, QStringLiteral("AusJournal"));
    }
};

// With the widgets module in use, QTEST_MAIN creates the QApplication that the windows and the
// timers on qApp need.
QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
