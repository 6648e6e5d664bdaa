/*
 * Checks the label window from its inputs to the printed page. A test sets up a station, opens the
 * window on it, fills the inputs by object name and calls ausgeben; the PDF is then read back as
 * text, or as an image where the bars themselves matter. The remaining tests cover keyboard order,
 * the remembered project and the modal entry point. User settings are emptied before each test,
 * since closing a window stores its project there.
 */
#include "ReportStation.h"
#include "reports/AusdruckBarcode.h"
#include "reports/ReportWindows.h"
#include "reports/engine/Project.h"
#include "texts/WindowTextAudit.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>

using namespace kvt;
using namespace kvt::reports;

namespace {

// Looks a control up by object name. A missing one ends the whole run through qFatal, so callers
// use the result without a null check.
template <typename T> T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("control %s missing", name);
    return c;
}

void setInputs(AusdruckBarcode& w, const QString& number, const QString& count, const QString& text) {
    child<QLineEdit>(&w, "txtNummer")->setText(number);
    child<QLineEdit>(&w, "txtAnzahl")->setText(count);
    child<QLineEdit>(&w, "txtText")->setText(text);
}

// The first page of a PDF as an image, or a null image.
QImage firstPage(const QString& pdf) {
    QTemporaryDir dir;
    QProcess p;
    // -singlefile writes just one page and leaves the page number out of the name, so the file is
    // page.png at 150 dpi.
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    p.waitForFinished(60000);
    // The image is loaded into memory before the temporary folder goes at the end of the function.
    return QImage(dir.filePath(QStringLiteral("page.png")));
}

} // namespace

class TestBarcodeLabels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::isolateUserStore(); }
    // initTestCase has already moved the settings to a temporary folder, so this clears that store
    // and not the one of the user running the tests.
    void init() { QSettings(QStringLiteral("KVT420"), QStringLiteral("KVT420")).clear(); }

    void opens_withOneLabelOfNumberOne_andAnEmptyText() {
        test::ReportStation s;
        AusdruckBarcode w;
        QCOMPARE(w.startNumber(), 1);
        QCOMPARE(w.count(), 1);
        QVERIFY(child<QLineEdit>(&w, "txtText")->text().isEmpty());
        QCOMPARE(child<QComboBox>(&w, "cboLLFilter")->currentText(), QStringLiteral("Barcode"));
        QVERIFY(test::logTexts(s.folder.path()).contains(QStringLiteral("    Ausdruck Barcode geöffnet")));
    }

    void labels_areConsecutiveNumbers_withTheSameText_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        // A text that must not appear anywhere in the PDF, usually the number after the last
        // label.
        QTest::addColumn<QString>("beyond");
        QTest::newRow("1000, three") << "1000"
                                     << "3"
                                     << "Probe Süd" << QStringList{"1000", "1001", "1002"} << "1003";
        // The start is read as a number: 0099 prints as 99 and 100, and the typed form must be
        // gone.
        QTest::newRow("leading zeros") << "0099"
                                       << "2"
                                       << "Probe Nord" << QStringList{"99", "100"} << "0099";
        // Above the 32-bit range, with a carry from 099 to 100.
        QTest::newRow("eleven digits")
            << "24030500099"
            << "2"
            << "Probe West" << QStringList{"24030500099", "24030500100"} << "24030500101";
        // Quotes, percent and ampersand must arrive unchanged. No 8 may appear at all, so even the
        // 83646 of the station's address would fail here.
        QTest::newRow("text as typed") << "7"
                                       << "1"
                                       << "Müller \"Alm\" 100% & Co" << QStringList{"7"} << "8";
    }
    void labels_areConsecutiveNumbers_withTheSameText() {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        QFETCH(QString, beyond);
        test::ReportStation s;
        AusdruckBarcode w;
        setInputs(w, start, count, text);
        w.ausgeben(Output::Pdf);
        QCOMPARE(s.exports(), QStringList({"Barcode_05.03.2024.PDF"}));
        const QString pdf = test::pdfText(s.exportPath(s.exports().first()));
        for (const QString& n : numbers)
            QVERIFY2(pdf.contains(n), qPrintable(pdf));
        QVERIFY(!pdf.contains(beyond));
        // One text and one station name per label: three numbers need exactly three of each.
        QCOMPARE(pdf.count(text), numbers.size());
        QCOMPARE(pdf.count(QStringLiteral("Milchhof Berger")), numbers.size());
        QVERIFY(s.messages.shown.isEmpty());
    }

    void labels_carryABarcode() {
        test::ReportStation s;
        AusdruckBarcode w;
        setInputs(w, QStringLiteral("1000"), QStringLiteral("1"), QStringLiteral("Probe"));
        w.ausgeben(Output::Pdf);
        const QImage page = firstPage(s.exportPath(QStringLiteral("Barcode_05.03.2024.PDF")));
        QVERIFY(!page.isNull());
        // The first label (top left, 70 x 35 mm from 8.5 mm down): a row through its bars changes
        // between dark and light many times; a text line would not at this resolution.
        const int y = int((8.5 + 14) / 25.4 * 150);
        // The row lies at 22.5 mm, which is pixel 132 at 150 dpi; the loop below covers the
        // label's 70 mm, 413 pixels.
        int changes = 0;
        bool dark = false;
        for (int x = 0; x < int(70 / 25.4 * 150); ++x) {
            const bool d = qGray(page.pixel(x, y)) < 128;
            // Adds 1 at each flip between light and dark. One bar makes two flips, so the 20 asked
            // for below are about ten bars.
            changes += d != dark;
            dark = d;
        }
        QVERIFY2(changes >= 20, qPrintable(QString::number(changes)));
    }

    void countOfZeroOrLess_printsNoLabel_data() {
        QTest::addColumn<QString>("count");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-3";
        // An empty count must behave like zero, without a file and with the engine idle.
        QTest::newRow("empty") << "";
    }
    void countOfZeroOrLess_printsNoLabel() {
        QFETCH(QString, count);
        test::ReportStation s;
        AusdruckBarcode w;
        setInputs(w, QStringLiteral("1000"), count, QStringLiteral("Probe"));
        w.ausgeben(Output::Pdf);
        QVERIFY(s.exports().isEmpty());
        QVERIFY(!report::reportEngine().isRunning());
    }

    void text_takes64Characters_andNoMore() {
        test::ReportStation s;
        AusdruckBarcode w;
        auto* text = child<QLineEdit>(&w, "txtText");
        // 67 characters are typed; the last three must be dropped.
        const QString typed = QString(64, u'a') + QStringLiteral("XYZ");
        QTest::keyClicks(text, typed);
        QCOMPARE(text->text(), QString(64, u'a'));
    }

    void enter_movesThroughTheInputs() {
        test::ReportStation s;
        AusdruckBarcode w;
        w.show();
        // Without an active window QApplication::focusWidget() is null and the keys below would
        // have no target.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const char* order[] = {"txtNummer", "txtAnzahl", "txtText", "cboLLFilter", "cmdLL"};
        w.findChild<QWidget*>(QString::fromLatin1(order[0]))->setFocus();
        for (int i = 1; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(order[i]));
        }
    }

    void closing_remembersTheProject() {
        test::ReportStation s;
        // Copied before the window opens, so that the choice has a second project to remember.
        QVERIFY(QFile::copy(s.reportPath(QStringLiteral("Barcode.lbl")),
                            s.reportPath(QStringLiteral("Barcode klein.lbl"))));
        {
            AusdruckBarcode w;
            QCOMPARE(child<QComboBox>(&w, "cboLLFilter")->currentText(), QStringLiteral("Barcode"));
            child<QComboBox>(&w, "cboLLFilter")->setCurrentText(QStringLiteral("Barcode klein"));
            w.reject();
        }
        AusdruckBarcode again;
        QCOMPARE(child<QComboBox>(&again, "cboLLFilter")->currentText(), QStringLiteral("Barcode klein"));
    }

    void window_hasEveryTextInEveryLanguage() {
        test::ReportStation s;
        AusdruckBarcode w;
        QCOMPARE(test::missingWindowTexts(&w), QStringList());
    }

    void entryPoint_opensTheWindowModally() {
        test::ReportStation s;
        QString opened;
        // Set before the blocking call below. It notes the name of the modal window, then queues
        // the reject that lets the call return.
        QTimer::singleShot(0, qApp, [&] {
            QWidget* w = QApplication::activeModalWidget();
            opened = w ? w->objectName() : QString();
            test::rejectNextModal();
        });
        ausdruckBarcode(nullptr);
        QCOMPARE(opened, QStringLiteral("AusdruckBarcode"));
    }
};

// The test class is declared in this .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestBarcodeLabels)
#include "tst_barcodelabels.moc"
