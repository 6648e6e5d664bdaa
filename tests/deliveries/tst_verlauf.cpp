// The plot of a delivery's weight trace: opened from the delivery editor on a 30-minute trace, it
// shows every reading, the pump's time, the statuses and the weights the record took; it goes out
// as PNG, PDF and as the text the simulator replays. A delivery without a trace says so.
#include "../traces/TraceBuilder.h"
#include "DeliveryFixture.h"
#include "database/SideStorage.h"
#include "deliveries/Uebernahme.h"
#include "deliveries/Verlauf.h"
#include "support/ScriptedResponder.h"
#include "traces/TraceStore.h"

#include <QAreaSeries>
#include <QChartView>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QtTest>

using namespace kvt;

namespace {

// Milk for half an hour: 9000 kg at 5 kg/s.
test::BuiltDelivery halfHour() {
    test::DeliveryShape s;
    s.milkKg = 9000;
    s.flow = 5.0;
    return test::buildDelivery(s);
}

// Counts only the weight readings, as the trace holds events of other kinds too. The total weight
// curve is expected to have one point for each.
int readings(const traces::Trace& t) {
    return int(std::count_if(t.events.begin(), t.events.end(),
                             [](const traces::Event& e) { return e.kind == traces::EventKind::Reading; }));
}

// Runs `act` on the plot window once it is shown, then closes it.
void whenPlotShown(const std::function<void(Verlauf*)>& act) {
    // Must be called before the click that opens the plot, since that click returns only after the
    // modal window has closed. If no plot opens, `act` is skipped, which the caller has to notice
    // for itself.
    QTimer::singleShot(0, [act] {
        auto* window = qobject_cast<Verlauf*>(QApplication::activeModalWidget());
        if (!window)
            return;
        act(window);
        window->reject();
    });
}

// Gives null both when no series has the name and when the first one with it is of another type,
// so callers check the result before using it.
template <class Series> Series* seriesNamed(QChart* chart, const QString& name) {
    for (QAbstractSeries* s : chart->series())
        if (s->name() == name)
            return qobject_cast<Series*>(s);
    return nullptr;
}

} // namespace

class TestVerlauf : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editor_opensThePlotOfAHalfHourTrace();
    void plot_goesOutAsPngPdfAndReplayableText();
    void deliveryWithoutTrace_isSaidAndTheEditorOffersNone();

private:
    std::unique_ptr<test::DeliveryStation> m_station;
    std::unique_ptr<ScriptedResponder> m_responder;
    qint64 m_record = 0;
    test::BuiltDelivery m_built;
};

// Side storage is cleared before and after each test, so no trace is carried over from one to the
// next. The trace is tied to delivery 17 through `lnummer`, its LNummer key, not through the
// visible number.
void TestVerlauf::init() {
    sidestorage::clearForTest();
    traces::registerStorage();
    m_station = std::make_unique<test::DeliveryStation>();
    m_responder = std::make_unique<ScriptedResponder>();
    m_record = m_station->addDelivery(17, 2, 9000);
    m_built = halfHour();
    traces::StoredTrace row;
    row.lnummer = m_record;
    row.beginDate = QStringLiteral("20240301");
    row.beginTime = QStringLiteral("080000");
    row.trace = m_built.trace;
    // The finding is stored as a mask and as text; the text is what the plot window is expected to
    // show unchanged.
    row.findings.mask = quint32(traces::Finding::PumpRanOn);
    row.findings.texts << QStringLiteral("Pumpe lief 13,5 s nach der letzten Gewichtsänderung");
    traces::store(m_station->db(), row);
}

void TestVerlauf::cleanup() {
    m_responder.reset();
    m_station.reset();
    sidestorage::clearForTest();
}

void TestVerlauf::editor_opensThePlotOfAHalfHourTrace() {
    Uebernahme editor(EditMode::Change, m_record, nullptr);
    editor.show();
    auto* button = editor.findChild<QPushButton*>("cmdverlauf");
    QVERIFY(button && button->isEnabled());
    bool seen = false;
    // A failing check leaves only this lambda, so whenPlotShown still closes the window and the
    // click below returns.
    whenPlotShown([&](Verlauf* window) {
        seen = true;
        QCOMPARE(window->objectName(), QStringLiteral("verlauf"));
        const QString heading = window->findChild<QLineEdit*>("txtlieferung")->text();
        QVERIFY2(heading.startsWith("17 · 2 Hof Berger · 01.03.2024 08:00:00 · 9.000 kg"),
                 qPrintable(heading));
        QCOMPARE(window->findChild<QLineEdit*>("txtbefunde")->text(),
                 QStringLiteral("Pumpe lief 13,5 s nach der letzten Gewichtsänderung"));
        QChart* chart = window->findChild<QChartView*>("chtverlauf")->chart();
        auto* total = seriesNamed<QLineSeries>(chart, "Gesamtgewicht");
        QVERIFY(total);
        QCOMPARE(int(total->count()), readings(m_built.trace));
        // The curve has to end at the final weight, so a trace cut short would be noticed.
        QCOMPARE(total->at(total->count() - 1).y(), m_built.end.toDouble());
        auto* time = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).first());
        // 9000 kg at 5 kg/s take 1800 s, so the time axis has to reach at least that far.
        QVERIFY(time->max() >= 1800.0);
        // The pump's band starts at the card's confirmation and ends at the pump-off.
        auto* pump = seriesNamed<QAreaSeries>(chart, "Pumpe ein");
        QVERIFY(pump);
        const QList<QPointF> band = pump->upperSeries()->points();
        QCOMPARE(band.size(), 6);
        // The axis is in seconds and the trace in milliseconds; rounding after the multiplication
        // allows an exact comparison of whole milliseconds.
        QCOMPARE(qRound64(band[2].x() * 1000), m_built.pumpStartMs - 250 + 10 + 20);
        // The weights the record took, where they were taken.
        auto* taken = seriesNamed<QScatterSeries>(chart, "Anfangs- und Endgewicht");
        QCOMPARE(taken->points(),
                 (QList<QPointF>{{double(m_built.beginMs + 250) / 1000, m_built.begin.toDouble()},
                                 {double(m_built.endMs) / 1000, m_built.end.toDouble()}}));
    });
    button->click();
    // Without this the test would pass even if no plot had opened, because all checks on it are
    // inside the lambda.
    QVERIFY(seen);
}

void TestVerlauf::plot_goesOutAsPngPdfAndReplayableText() {
    // The trace is read back from the database, so the comparison at the end covers storing and
    // loading as well as the text export.
    const auto stored = traces::forDelivery(m_station->db(), m_record);
    QVERIFY(stored);
    // The last argument becomes the file name, to which each export adds its own ending.
    Verlauf window(*stored, QStringLiteral("17 · Hof Berger"),
                   QStringLiteral("Verlauf Lieferung 17 20240301"));
    window.resize(1000, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QString png = window.savePng();
    QCOMPARE(png, m_station->path("Exporte/Verlauf Lieferung 17 20240301.png"));
    const QImage image(png);
    QVERIFY(image.width() >= 1000);
    // The curve is drawn: the picture holds the line's dark blue, not only background.
    bool blue = false;
    // Looks at every second pixel in both directions and stops at the first exact match, so a
    // single pixel in the line's colour is enough.
    for (int y = 0; y < image.height() && !blue; y += 2)
        for (int x = 0; x < image.width() && !blue; x += 2)
            blue = image.pixelColor(x, y) == QColor(30, 70, 150);
    QVERIFY(blue);

    const QString pdf = window.savePdf();
    QFile pdfFile(pdf);
    QVERIFY(pdfFile.open(QIODevice::ReadOnly));
    // A PDF file begins with these five characters; the size check after it rules out a nearly
    // empty document.
    QVERIFY(pdfFile.read(5) == "%PDF-");
    QVERIFY(pdfFile.size() > 10000);

    const QString text = window.exportTrace();
    QFile textFile(text);
    QVERIFY(textFile.open(QIODevice::ReadOnly));
    const auto again = traces::fromText(QString::fromUtf8(textFile.readAll()));
    // Parsing the exported text has to give back an equal trace, otherwise a replay would differ
    // from the delivery.
    QVERIFY(again && *again == m_built.trace);

    // Each file was announced with its place.
    QCOMPARE(m_responder->shown.size(), 3);
    QCOMPARE(m_responder->shown[0].text, "Gespeichert unter:\n" + QDir::toNativeSeparators(png));
}

// Delivery 18 has no trace while 17 in the same station has one, so the lookup has to go by
// delivery.
void TestVerlauf::deliveryWithoutTrace_isSaidAndTheEditorOffersNone() {
    const qint64 other = m_station->addDelivery(18);
    Uebernahme editor(EditMode::Change, other, nullptr);
    editor.show();
    QVERIFY(!editor.findChild<QPushButton*>("cmdverlauf")->isEnabled());
    // Called directly, past the disabled button, to show that the function itself answers with a
    // message when there is nothing to plot.
    verlaufzeigen(nullptr, other);
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].text, QStringLiteral("Für diese Lieferung ist kein Verlauf gespeichert."));
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Information);
}

QTEST_MAIN(TestVerlauf)
#include "tst_verlauf.moc"
