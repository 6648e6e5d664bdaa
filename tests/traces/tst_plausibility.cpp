// Each plausibility rule against a made-up delivery that shows its fault, and one just inside the
// limit that must not be flagged.
#include "TraceBuilder.h"
#include "traces/Plausibility.h"

#include <QtTest>
#include <bit>

using namespace kvt;
using traces::Finding;

namespace {

// Feeds made-up deliveries to the plausibility check and compares the findings with what each
// table row expects. A row names a delivery shape, the earlier weights, an optional stored weight
// and the expected bit mask; the test slot builds the trace from the shape and runs the check on
// it. A second test puts three faults into one delivery and looks at the German log line made from
// the findings. The earlier weights come from a helper that alternates around a mean, so the
// limits can be worked out by hand.
QList<Currency> history(int count, int meanKg, int spreadKg) {
    // Alternating around the mean: its sample standard deviation is about `spreadKg`.
    QList<Currency> weights;
    // An even count puts the mean exactly on meanKg. With 30 weights of 800 ± 20 kg the sample
    // deviation is sqrt(30 * 400 / 29), about 20.3 kg, so 3 sigma is about 61 kg.
    for (int i = 0; i < count; ++i)
        weights << Currency::fromWhole(meanKg + (i % 2 == 0 ? spreadKg : -spreadKg));
    return weights;
}

} // namespace

Q_DECLARE_METATYPE(kvt::test::DeliveryShape)
Q_DECLARE_METATYPE(QList<kvt::Currency>)

class TestPlausibility : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once
    // per row.
    void eachRule_flagsItsFaultAndNothingElse_data();
    void eachRule_flagsItsFaultAndNothingElse();
    void findings_giveOneLogLineInTheStationsNumbers();
};

void TestPlausibility::eachRule_flagsItsFaultAndNothingElse_data() {
    QTest::addColumn<test::DeliveryShape>("shape");
    QTest::addColumn<QList<Currency>>("earlier");
    QTest::addColumn<int>("weightKg"); // the stored delivery weight; 0: the built one
    QTest::addColumn<quint32>("expected");
    using S = test::DeliveryShape;
    const QList<Currency> usual = history(30, 800, 20);
    // Starts from the default shape, which the first row expects to be clean, so a row spells out
    // just its departure from it.
    auto shape = [](auto change) {
        S s;
        change(s);
        return s;
    };
    QTest::newRow("clean delivery") << S{} << usual << 0 << 0u;
    QTest::newRow("begin weight unstable")
        << shape([](S& s) { s.beginStable = false; }) << usual << 0 << quint32(Finding::BeginUnstable);
    QTest::newRow("type 3 zeroed to 0 kg") << shape([](S& s) { s.scaleType = 3; }) << usual << 0 << 0u;
    // The history is empty here so that the weight rule has nothing to compare with and the begin
    // reading alone decides.
    QTest::newRow("type 3 not zero at the begin") << shape([](S& s) {
        s.scaleType = 3;
        s.zeroedReadingKg = 12;
    }) << QList<Currency>{} << 0 << quint32(Finding::BeginNotZero);
    QTest::newRow("weight moves every 6 s while pumping")
        << shape([](S& s) { s.changeEveryMs = 6000; }) << usual << 0 << quint32(Finding::NoWeightChange);
    QTest::newRow("weight moves every 2 s")
        << shape([](S& s) { s.changeEveryMs = 2000; }) << usual << 0 << 0u;
    // A delivery of 0 kg would lie 800 kg off the usual mean, so the empty history keeps this row
    // to the one finding.
    QTest::newRow("pump on an empty truck")
        << shape([](S& s) { s.milkKg = 0; }) << QList<Currency>{} << 0 << quint32(Finding::NoWeightChange);
    QTest::newRow("pump ran on 3 s too long")
        << shape([](S& s) { s.extraRunOnMs = 3000; }) << usual << 0 << quint32(Finding::PumpRanOn);
    QTest::newRow("pump ran on 1 s longer") << shape([](S& s) { s.extraRunOnMs = 1000; }) << usual << 0 << 0u;
    QTest::newRow("end weight 1 s before the settling time")
        << shape([](S& s) { s.endAfterStopMs = 4000; }) << usual << 0 << quint32(Finding::EndTooSoon);
    // Exactly 5000 ms must pass while 4000 ms is flagged: the settling time itself already counts
    // as long enough.
    QTest::newRow("end weight at the settling time")
        << shape([](S& s) { s.endAfterStopMs = 5000; }) << usual << 0 << 0u;
    QTest::newRow("weight beyond 3 sigma") << S{} << usual << 900 << quint32(Finding::UnusualWeight);
    QTest::newRow("weight beyond 3 sigma below") << S{} << usual << 700 << quint32(Finding::UnusualWeight);
    // 850 kg is 50 kg from the mean, about 2.5 times 20.3 kg, and so inside the 61 kg that 900 and
    // 700 kg exceed.
    QTest::newRow("weight at 2.5 sigma") << S{} << usual << 850 << 0u;
    // 2000 kg is far outside, yet four earlier weights are too few to judge by.
    QTest::newRow("too few earlier deliveries") << S{} << history(4, 800, 20) << 2000 << 0u;
    QTest::newRow("scale silent 2.5 s") << shape([](S& s) {
        s.silentFromMs = 30000;
        s.silentMs = 2500;
    }) << usual << 0 << quint32(Finding::ScaleSilent);
    QTest::newRow("scale silent 1.5 s") << shape([](S& s) {
        s.silentFromMs = 30000;
        s.silentMs = 1500;
    }) << usual << 0 << 0u;
}

void TestPlausibility::eachRule_flagsItsFaultAndNothingElse() {
    QFETCH(test::DeliveryShape, shape);
    QFETCH(QList<Currency>, earlier);
    QFETCH(int, weightKg);
    QFETCH(quint32, expected);
    const test::BuiltDelivery d = test::buildDelivery(shape);
    const Currency weight = weightKg > 0 ? Currency::fromWhole(weightKg) : d.end - d.begin;
    const traces::Findings f = traces::check(d.trace, weight, earlier, QLocale::c());
    // Comparing the whole mask also catches a second rule that fires along with the expected one.
    QCOMPARE(f.mask, expected);
    // One text belongs to each set bit, so the number of bits gives the number of texts.
    QCOMPARE(f.texts.size(), std::popcount(expected));
}

void TestPlausibility::findings_giveOneLogLineInTheStationsNumbers() {
    test::DeliveryShape s;
    s.beginStable = false;
    s.extraRunOnMs = 3000;
    const test::BuiltDelivery d = test::buildDelivery(s);
    const traces::Findings f =
        traces::check(d.trace, Currency::fromWhole(2400), history(30, 800, 20), QLocale(QLocale::German));
    // The German locale shows in the decimal comma after 13 and in the dot of 2.400. The expected
    // pieces stop before the digits that depend on the exact pump time and spread.
    const QString line = traces::logLine(f);
    QVERIFY2(line.startsWith("        Wiegespur auffällig: Anfangsgewicht nicht stabil; Pumpe lief 13,"),
             qPrintable(line));
    QVERIFY2(
        line.contains("; Liefergewicht 2.400 kg außerhalb 3 σ der letzten 30 Lieferungen (Mittel 800 kg"),
        qPrintable(line));
    QVERIFY(!line.contains('\n'));
}

QTEST_GUILESS_MAIN(TestPlausibility)
#include "tst_plausibility.moc"
