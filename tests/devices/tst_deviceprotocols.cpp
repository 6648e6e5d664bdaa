/*
 * Fixes what each device driver writes and which result text it returns when the device answers
 * well, wrongly, late, not at all, or when the line is closed, noisy or unplugged. Every test runs
 * on a ScriptedChannel tied to a FakeClock, both made anew by init() for each data row, so
 * time-outs take no real time and can be measured exactly. The scripted answers are set before the
 * driver is called; afterwards the test compares the result with the bytes the channel recorded.
 * The German texts are compared letter by letter, so a changed wording in a driver must be changed
 * here too.
 */
#include "core/Clock.h"
#include "devices/DeviceProbe.h"
#include "devices/DosingCard.h"
#include "devices/Exchange.h"
#include "devices/KeyReader.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "support/FakeClock.h"
#include "support/ScriptedChannel.h"

#include <QSignalSpy>
#include <QtTest>
#include <limits>

using namespace kvt;

namespace {

// How a scripted device answers each write.
enum class Behaviour { Echo, WrongFirst, WrongSecond, Silent, SilentSecond, Chatter, Failed, Closed };

using Reply = ScriptedChannel::Reply;
using Replies = QList<Reply>;

// A device that echoes every write after 10 ms, with the named fault.
void script(ScriptedChannel& channel, Behaviour behaviour) {
    // The channel keeps the script after this function has returned, so the count of writes lives
    // on the heap and is shared by every copy of the lambda.
    auto count = std::make_shared<int>(0);
    channel.setScript([behaviour, count](const QByteArray& written) -> Replies {
        const int n = ++*count;
        QByteArray echo = written;
        // The wrong echo is the right one plus one: a preselect of 20 comes back as 21. Only the
        // first byte changes, so the length stays right and the content alone is at fault.
        if ((behaviour == Behaviour::WrongFirst && n == 1) || (behaviour == Behaviour::WrongSecond && n == 2))
            echo[0] = char(echo[0] + 1);
        if (behaviour == Behaviour::Silent || (behaviour == Behaviour::SilentSecond && n == 2))
            return {};
        return {{0.01, echo}};
    });
    // These two faults belong to the line, not to the answers, so they are switched on at the
    // channel. Closed has no effect here: the test closes the channel itself.
    channel.setChatter(behaviour == Behaviour::Chatter);
    channel.setFailed(behaviour == Behaviour::Failed);
}

// Answers of the three terminal types around a weight field of their width.
QByteArray t1(char status, const QByteArray& field) {
    // 21 bytes: five up to the second comma, ten for the field, six for the blanks, unit and CR
    // LF. A shorter field is padded on the left, so the length stays right whatever number a row
    // gives.
    return "ST," + QByteArray(1, status) + "," + field.rightJustified(10, ' ') + "  kg\r\n";
}
QByteArray t2(char status, const QByteArray& field) {
    // 19 bytes, the weight field again ten wide. The status letter is S for a stable weight and U
    // for a moving one.
    return "NT" + QByteArray(1, status) + " ," + field.rightJustified(10, ' ') + "kg\r\n";
}
QByteArray t3(char status, const QByteArray& field) {
    // 16 bytes with a field of only seven, and the status letter is the very first character.
    return QByteArray(1, status) + "  G" + field.rightJustified(7, ' ') + " kg\r\n";
}

// Builds commands from numbers because a zero byte is valid in them: {0, 30} has to stay two
// bytes, where a C string would end at the zero.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}

} // namespace

// These let the enums travel through QFETCH and addColumn; the macro must stand at global scope.
Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(DeviceProbe::State)
Q_DECLARE_METATYPE(RelayCard::Operation)

class TestDeviceProtocols : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deadline_endsHalfASecondAroundTheRoundedStart_data();
    void deadline_endsHalfASecondAroundTheRoundedStart();

    void relayOperation_returnsItsResultText_data();
    void relayOperation_returnsItsResultText();
    void relayCheck_returnsItsResultText_data();
    void relayCheck_returnsItsResultText();

    void scaleCheck_returnsItsResultText_data();
    void scaleCheck_returnsItsResultText();
    void scaleAnswer_givesRoundedWeightAndStability_data();
    void scaleAnswer_givesRoundedWeightAndStability();
    void scalePoll_keepsLastValidReadingAndRequestsTheNext();
    void scaleFinish_readsNumberAndNetWeight_data();
    void scaleFinish_readsNumberAndNetWeight();

    void keyReaderCheck_returnsItsResultText_data();
    void keyReaderCheck_returnsItsResultText();
    void keyMessages_areRecognisedAcrossPollsAndDiscarded_data();
    void keyMessages_areRecognisedAcrossPollsAndDiscarded();
    void keyPoll_reportsOneMessageATickAndLosesNone();
    void keyPoll_afterANoiseBurst_seesTheRemovalAtTheNextPoll();
    void deviceProbe_judgesAnswersWithoutWaiting_data();
    void deviceProbe_judgesAnswersWithoutWaiting();
    void heldLine_failsEveryOperationButTheCheck();

    void dosingLevel_isScaledRoundedToEvenAndLimited_data();
    void dosingLevel_isScaledRoundedToEvenAndLimited();
    void typedDosingLevel_isLimitedNeverWrapped_data();
    void typedDosingLevel_isLimitedNeverWrapped();
    void dosingSetLevel_returnsItsResultText_data();
    void dosingSetLevel_returnsItsResultText();
    void dosingCheck_returnsItsResultText_data();
    void dosingCheck_returnsItsResultText();

private:
    // The channel holds a pointer to the clock, so the clock is declared first and outlives it.
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<ScriptedChannel> m_channel;
};

// Runs before every data row. The fake clock is installed before anything can ask for the time,
// and the port is left open, so a test for a closed port has to close it.
void TestDeviceProtocols::init() {
    m_clock = std::make_unique<FakeClock>();
    Clock::setInstance(m_clock.get());
    m_channel = std::make_unique<ScriptedChannel>(m_clock.get());
    QVERIFY(m_channel->open(1));
}

// Taken down in reverse: the channel that uses the clock, then the global pointer to it, then the
// clock itself.
void TestDeviceProtocols::cleanup() {
    m_channel.reset();
    Clock::setInstance(nullptr);
    m_clock.reset();
}

// A deadline ends at its rounded start plus its length. From 1000.49 a second ends at 1000 + 1 =
// 1001, after 0.51 s; from 1000.5 it ends at 1001 + 1 = 1002, after 1.5 s. The same time-out can
// therefore last from about half a second less to half a second more than its nominal length.
void TestDeviceProtocols::deadline_endsHalfASecondAroundTheRoundedStart_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("wait");
    QTest::newRow("just below half rounds down") << 1000.49 << 0.51;
    QTest::newRow("half rounds up") << 1000.5 << 1.5;
    QTest::newRow("whole second") << 1001.0 << 1.0;
}

void TestDeviceProtocols::deadline_endsHalfASecondAroundTheRoundedStart() {
    QFETCH(double, start);
    QFETCH(double, wait);
    // Advancing by the difference puts the clock at the row's start whatever it showed before. The
    // deadline takes its start when it is constructed, so this has to come first.
    m_clock->advance(start - m_clock->monotonicSeconds());
    const exchange::Deadline deadline(1.0);
    // One millisecond before the expected end and then one after it: the end is pinned down
    // without relying on equality of doubles.
    m_clock->advance(wait - 0.001);
    QVERIFY(!deadline.passed());
    m_clock->advance(0.002);
    QVERIFY(deadline.passed());
}

// Each operation is two bytes, a preselect and a confirmation one higher, from 20 and 21 for pump
// on to 30 and 31 for relay 3 off. The confirmation is sent only after the preselect was echoed
// correctly, so the written column shows at which stage a fault stopped the operation.
void TestDeviceProtocols::relayOperation_returnsItsResultText_data() {
    using Op = RelayCard::Operation;
    QTest::addColumn<Op>("operation");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("written");
    const QByteArray pumpOn = bytes({20, 21});
    QTest::newRow("pump on") << Op::PumpOn << Behaviour::Echo << "Ok" << pumpOn;
    QTest::newRow("pump on, preselect silent")
        << Op::PumpOn << Behaviour::Silent << "Zeitüberschreitung Vorwahl Ein Pumpe" << bytes({20});
    // The card answers 21 to the 20. Although 21 is the confirmation byte of this operation, it is
    // judged as a wrong echo and nothing more is sent.
    QTest::newRow("pump on, wrong preselect echo sends no confirmation")
        << Op::PumpOn << Behaviour::WrongFirst << "Übertragungsfehler Vorwahl Ein Pumpe" << bytes({20});
    QTest::newRow("pump on, confirmation silent")
        << Op::PumpOn << Behaviour::SilentSecond << "Zeitüberschreitung Bestätigung Ein Pumpe" << pumpOn;
    QTest::newRow("pump on, wrong confirmation echo")
        << Op::PumpOn << Behaviour::WrongSecond << "Übertragungsfehler Bestätigung Ein Pumpe" << pumpOn;
    // When input does not stop, an echo could not be told from the noise, so not even the
    // preselect goes out.
    QTest::newRow("pump on, chatter sends nothing") << Op::PumpOn << Behaviour::Chatter << "" << QByteArray();
    QTest::newRow("pump on, unplugged")
        << Op::PumpOn << Behaviour::Failed << "Sonstiger Fehler beim Einschalten Pumpe" << QByteArray();
    QTest::newRow("pump on, port closed")
        << Op::PumpOn << Behaviour::Closed << "Port für Relaiskarte nicht geöffnet" << QByteArray();
    QTest::newRow("pump off") << Op::PumpOff << Behaviour::Echo << "Ok" << bytes({22, 23});
    QTest::newRow("pump off, unplugged")
        << Op::PumpOff << Behaviour::Failed << "Sonstiger Fehler beim Ausschalten Pumpe" << QByteArray();
    QTest::newRow("stirrer on") << Op::StirrerOn << Behaviour::Echo << "Ok" << bytes({24, 25});
    QTest::newRow("stirrer on, wrong preselect")
        << Op::StirrerOn << Behaviour::WrongFirst << "Übertragungsfehler Vorwahl Ein Rührwerk" << bytes({24});
    QTest::newRow("stirrer off") << Op::StirrerOff << Behaviour::Echo << "Ok" << bytes({26, 27});
    QTest::newRow("stirrer off, confirmation silent")
        << Op::StirrerOff << Behaviour::SilentSecond << "Zeitüberschreitung Bestätigung Aus Rührwerk"
        << bytes({26, 27});
    QTest::newRow("relay 3 on") << Op::Relay3On << Behaviour::Echo << "Ok" << bytes({28, 29});
    QTest::newRow("relay 3 on, unplugged")
        << Op::Relay3On << Behaviour::Failed << "Sonstiger Fehler beim Einschalten Relais3" << QByteArray();
    QTest::newRow("relay 3 off") << Op::Relay3Off << Behaviour::Echo << "Ok" << bytes({30, 31});
    QTest::newRow("relay 3 off, wrong confirmation")
        << Op::Relay3Off << Behaviour::WrongSecond << "Übertragungsfehler Bestätigung Aus Relais3"
        << bytes({30, 31});
}

// The switched signal must come exactly once on success and not at all otherwise, since a listener
// takes it as the relay's new state.
void TestDeviceProtocols::relayOperation_returnsItsResultText() {
    QFETCH(RelayCard::Operation, operation);
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, result);
    QFETCH(QByteArray, written);
    script(*m_channel, behaviour);
    if (behaviour == Behaviour::Closed)
        m_channel->close();
    RelayCard relay(*m_channel);
    QSignalSpy switched(&relay, &RelayCard::switched);
    // Taken after the script is set up, so the difference below is only the time the operation
    // itself let pass on the fake clock.
    const double start = m_clock->monotonicSeconds();
    QCOMPARE(relay.run(operation), result);
    QCOMPARE(m_channel->written(), written);
    QCOMPARE(switched.count(), result == "Ok" ? 1 : 0);
    // Every failure ends within its time-outs: at most two stages of 1.5 s.
    QVERIFY(m_clock->monotonicSeconds() - start <= 3.1);
}

// The check sends a single zero byte and expects it back; the wrong echo is therefore a 1. With
// one stage there is one time-out text and no confirmation.
void TestDeviceProtocols::relayCheck_returnsItsResultText_data() {
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("result");
    QTest::newRow("echo") << Behaviour::Echo << "Ok";
    QTest::newRow("wrong echo") << Behaviour::WrongFirst << "Übertragungsfehler Kontrolle Relais";
    QTest::newRow("silent") << Behaviour::Silent << "Zeitüberschreitung Kontrolle Relais";
    QTest::newRow("chatter") << Behaviour::Chatter << "";
    QTest::newRow("unplugged") << Behaviour::Failed << "Sonstiger Fehler beim Initialisieren der Relais";
    QTest::newRow("closed") << Behaviour::Closed << "Port für Relais nicht geöffnet";
}

void TestDeviceProtocols::relayCheck_returnsItsResultText() {
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, result);
    script(*m_channel, behaviour);
    if (behaviour == Behaviour::Closed)
        m_channel->close();
    RelayCard relay(*m_channel);
    QCOMPARE(relay.kontrolleRelais(), result);
    // Only the echo row looks at what was written; the other rows judge the result text alone.
    if (behaviour == Behaviour::Echo)
        QCOMPARE(m_channel->written(), bytes({0}));
}

// Types 1 and 2 are checked by asking for a weight with SI, type 3 by zeroing it with "at". The
// answer has to have its exact length: for type 1 a string of 20 bytes counts as a time-out, one
// of 21 is examined.
void TestDeviceProtocols::scaleCheck_returnsItsResultText_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("answer"); // "-" = no answer
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("written");
    const QByteArray si("SI\r\n"), at("at\r");
    const QByteArray stable = t1(' ', "1234.5");
    QTest::newRow("type 1 stable") << 1 << stable << Behaviour::Echo << "Ok" << si;
    QTest::newRow("type 1 unsure weight") << 1 << t1('?', "1234.5") << Behaviour::Echo << "Ok" << si;
    QTest::newRow("type 1 other status letter") << 1 << t1('M', "1234.5") << Behaviour::Echo << "" << si;
    QTest::newRow("type 1 one short") << 1 << stable.mid(1) << Behaviour::Echo << "Zeitüberschreitung" << si;
    // 42 bytes instead of 21. The length no longer matches one answer, so this does not count as
    // success although both halves are valid.
    QTest::newRow("type 1 two answers run together") << 1 << stable + stable << Behaviour::Echo << "" << si;
    QTest::newRow("type 1 silent") << 1 << QByteArray("-") << Behaviour::Echo << "Zeitüberschreitung" << si;
    QTest::newRow("type 1 chatter") << 1 << QByteArray("-") << Behaviour::Chatter << "" << QByteArray();
    // A type the driver does not know sends nothing at all, hence the missing request in the last
    // column.
    QTest::newRow("unknown type 4") << 4 << QByteArray("-") << Behaviour::Echo << "" << QByteArray();
    QTest::newRow("type 2") << 2 << t2('S', "812.0") << Behaviour::Echo << "Ok" << si;
    QTest::newRow("type 3 zeroed") << 3 << QByteArray("OK\r\n") << Behaviour::Echo << "Ok" << at;
    // Three of four bytes are not enough: without the line feed the driver goes on waiting until
    // its deadline.
    QTest::newRow("type 3 answer without line feed")
        << 3 << QByteArray("OK\r") << Behaviour::Echo
        << "Zeitüberschreitung Warten auf Antwort Nullstellbefehl" << at;
    QTest::newRow("type 3 wrong answer")
        << 3 << QByteArray("NO\r\n") << Behaviour::Echo << "Antwort auf Nullstellbefehl falsch" << at;
    // Type 3 has a text of its own for input that never falls silent; again no command is sent
    // before the line is quiet.
    QTest::newRow("type 3 chatter") << 3 << QByteArray("-") << Behaviour::Chatter
                                    << "Zeitüberschreitung Buffer leeren" << QByteArray();
    QTest::newRow("unplugged") << 1 << QByteArray("-") << Behaviour::Failed
                               << "Sonstiger Fehler beim Initialisieren der Waage: 13 Lesefehler"
                               << QByteArray();
    QTest::newRow("closed") << 3 << QByteArray("-") << Behaviour::Closed << "Port für Waage nicht geöffnet"
                            << QByteArray();
}

void TestDeviceProtocols::scaleCheck_returnsItsResultText() {
    QFETCH(int, type);
    QFETCH(QByteArray, answer);
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, result);
    QFETCH(QByteArray, written);
    // Called first for the chatter and failure switches it sets; its echo is then replaced by the
    // row's answer, or removed so that the scale stays silent. Under chatter the echo may stay,
    // because nothing is written that it could answer.
    script(*m_channel, behaviour);
    if (answer != "-")
        m_channel->setScript([answer](const QByteArray&) { return Replies{{0.05, answer}}; });
    else if (behaviour != Behaviour::Chatter)
        m_channel->setScript({});
    if (behaviour == Behaviour::Closed)
        m_channel->close();
    Scale scale(*m_channel);
    scale.setType(type);
    QCOMPARE(scale.kontrollewaage(), result);
    QCOMPARE(m_channel->written(), written);
}

// The weight is multiplied by the calibration in per cent and only then rounded to whole
// kilograms, halves away from zero: 1234.5 at 100 gives 1235, at 50 it is 617.25 and gives 617.
// Rounding first would give 618.
void TestDeviceProtocols::scaleAnswer_givesRoundedWeightAndStability_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("calibration");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("stable");
    QTest::newRow("type 1 half rounds up") << 1 << t1(' ', "1234.5") << 100 << true << 1235LL << true;
    QTest::newRow("type 1 calibration 50") << 1 << t1(' ', "1234.5") << 50 << true << 617LL << true;
    // An unsure weight is still a valid reading; the mark only takes away its stability.
    QTest::newRow("type 1 question mark is unstable")
        << 1 << t1('?', "1234.5") << 100 << true << 1235LL << false;
    // The sign does not turn the direction of rounding: -0.5 becomes -1, not 0.
    QTest::newRow("type 1 negative half rounds away from zero")
        << 1 << t1(' ', "-0.5") << 100 << true << -1LL << true;
    // The minus may stand apart from its digits, so blanks are skipped between sign and number:
    // -12.4 gives -12.
    QTest::newRow("type 1 sign before blanks") << 1 << t1(' ', "-    12.4") << 100 << true << -12LL << true;
    QTest::newRow("type 1 digits split by a blank")
        << 1 << t1(' ', "1 234  ") << 100 << true << 1234LL << true;
    // Reading stops at the first letter: the 12 after "kg" must not turn 812 into 81212.
    QTest::newRow("type 1 unit letter ends the number")
        << 1 << t1(' ', "812kg12") << 100 << true << 812LL << true;
    QTest::newRow("type 2 stable") << 2 << t2('S', "812.0") << 100 << true << 812LL << true;
    QTest::newRow("type 2 moving") << 2 << t2('U', "812.0") << 100 << true << 812LL << false;
    // Shortened at the front to 18 bytes, and in the next row lengthened to 20: for type 2 only 19
    // are accepted, so neither gives a reading.
    QTest::newRow("type 2 eighteen characters")
        << 2 << t2('S', "812.0").mid(1) << 100 << false << 0LL << false;
    QTest::newRow("type 2 twenty characters") << 2 << " " + t2('S', "812.0") << 100 << false << 0LL << false;
    QTest::newRow("type 3 stable") << 3 << t3('S', "250.4") << 100 << true << 250LL << true;
    QTest::newRow("type 3 moving") << 3 << t3('U', "-10.6") << 100 << true << -11LL << false;
    QTest::newRow("type 3 fifteen characters")
        << 3 << t3('S', "250.4").mid(1) << 100 << false << 0LL << false;
}

void TestDeviceProtocols::scaleAnswer_givesRoundedWeightAndStability() {
    QFETCH(int, type);
    QFETCH(QByteArray, answer);
    QFETCH(int, calibration);
    QFETCH(bool, valid);
    QFETCH(qint64, total);
    QFETCH(bool, stable);
    // judge() works on the bytes alone, without channel or clock, which is why no script is set
    // here.
    const std::optional<Scale::Reading> reading =
        Scale::judge(type, answer, Currency::fromWhole(calibration));
    QCOMPARE(reading.has_value(), valid);
    // Without a reading there is no total to compare, and the optional must not be dereferenced.
    if (!valid)
        return;
    QCOMPARE(reading->total, Currency::fromWhole(total));
    QCOMPARE(reading->stable, stable);
}

// One poll first judges what is waiting and then sends the next request, so each answer is seen
// one poll after its request. No script is set: the only answers are those fed by hand.
void TestDeviceProtocols::scalePoll_keepsLastValidReadingAndRequestsTheNext() {
    Scale scale(*m_channel);
    scale.setType(2);
    QSignalSpy read(&scale, &Scale::weightRead);
    // Waiting before the first request has been sent; the poll takes it all the same.
    m_channel->feed(t2('S', "812.0"));
    m_clock->advance(0.1);
    scale.poll();
    QCOMPARE(scale.totalWeight(), Currency::fromWhole(812));
    QVERIFY(scale.isStable());
    QCOMPARE(m_channel->written(), QByteArray("SI\r\n"));
    // Two answers run together are dropped: the display keeps 812 and stable.
    m_channel->feed(t2('U', "900.0") + t2('U', "900.0"));
    // Had one of the two been accepted, the weight would now be 900 and unstable. At 38 bytes they
    // match no single answer.
    m_clock->advance(0.1);
    scale.poll();
    QCOMPARE(scale.totalWeight(), Currency::fromWhole(812));
    QVERIFY(scale.isStable());
    // The signal comes only with an accepted reading; the dropped input did not raise it again.
    QCOMPARE(read.count(), 1);
    // Nothing waiting: nothing read, the next request still goes out.
    scale.poll();
    QCOMPARE(m_channel->written(), QByteArray("SI\r\nSI\r\nSI\r\n"));
    // From here on reading fails. poll() has no result to return, so the display simply keeps its
    // last weight.
    m_channel->setFailed(true);
    scale.poll(); // an unplugged terminal freezes the display without an error
    QCOMPARE(scale.totalWeight(), Currency::fromWhole(812));
}

// A complete answer has 19 bytes with STX at the start and ETX right after the 15 characters of
// number and weight. Wrong length means no answer, right length with a misplaced mark means
// malformed; in both cases number and weight stay zero.
void TestDeviceProtocols::scaleFinish_readsNumberAndNetWeight_data() {
    QTest::addColumn<QByteArray>("answer"); // "-" = none
    QTest::addColumn<bool>("chatter");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("net");
    const QByteArray stx(1, 2), etx(1, 3);
    // The weight comes in tenths without a decimal point: 0012345 is 1234.5 kg. Leading zeros fall
    // away, so 0000042 is weighing 42.
    QTest::newRow("finished weighing") << stx + "0000042 0012345" + etx + "\r\n"
                                       << false << int(Scale::Weighing::Outcome::Ok) << 42 << 1234.5;
    QTest::newRow("no STX") << "X0000042 0012345" + etx + "\r\n"
                            << false << int(Scale::Weighing::Outcome::Malformed) << 0 << 0.0;
    // One digit too many and the line feed left out: the length is still 19, so only the position
    // of ETX gives it away.
    QTest::newRow("ETX misplaced") << stx + "0000042 00123450" + etx + "\r" << false
                                   << int(Scale::Weighing::Outcome::Malformed) << 0 << 0.0;
    // 17 bytes, everything but CR LF. Number and weight are complete, yet the driver does not take
    // them before the end of the line has come.
    QTest::newRow("too short") << stx + "0000042 0012345" + etx << false
                               << int(Scale::Weighing::Outcome::NoAnswer) << 0 << 0.0;
    QTest::newRow("silent") << QByteArray("-") << false << int(Scale::Weighing::Outcome::NoAnswer) << 0
                            << 0.0;
    // The finish command is held back while input keeps coming, so the terminal has not been asked
    // to close a weighing.
    QTest::newRow("input keeps coming")
        << QByteArray("-") << true << int(Scale::Weighing::Outcome::InputBusy) << 0 << 0.0;
}

void TestDeviceProtocols::scaleFinish_readsNumberAndNetWeight() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, chatter);
    QFETCH(int, outcome);
    QFETCH(int, number);
    QFETCH(double, net);
    if (answer != "-")
        m_channel->setScript([answer](const QByteArray&) { return Replies{{0.05, answer}}; });
    m_channel->setChatter(chatter);
    Scale scale(*m_channel);
    scale.setType(3);
    const Scale::Weighing w = scale.abschliessen();
    QCOMPARE(int(w.outcome), outcome);
    QCOMPARE(w.number, number);
    QCOMPARE(w.netWeight, Currency::fromDouble(net));
    // Distinguishes a weighing that was asked for and not answered from one that was never asked
    // for.
    QCOMPARE(m_channel->written(), chatter ? QByteArray() : QByteArray("fs\r"));
}

// The check goes in two steps, SETUP and then E to leave the set-up mode again. E is sent only
// after a usable first answer, so the written column shows how far it came.
void TestDeviceProtocols::keyReaderCheck_returnsItsResultText_data() {
    QTest::addColumn<QByteArray>("setupAnswer"); // "-" = none
    QTest::addColumn<QByteArray>("endAnswer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("answers both") << QByteArray("Setup mode\r\n") << QByteArray("Setup end\r\n") << "Ok"
                                  << QByteArray("SETUPE");
    QTest::newRow("silent") << QByteArray("-") << QByteArray("-")
                            << "Zeitüberschreitung Kontrolle Magnetschloss" << QByteArray("SETUP");
    // A single character is neither silence nor an answer: the check ends without the time-out
    // text and without sending E.
    QTest::newRow("one character") << QByteArray("S") << QByteArray("-") << "" << QByteArray("SETUP");
    QTest::newRow("no answer to E") << QByteArray("Setup\r\n") << QByteArray("-")
                                    << "Zeitüberschreitung Kontrolle Magnetschloss" << QByteArray("SETUPE");
}

void TestDeviceProtocols::keyReaderCheck_returnsItsResultText() {
    QFETCH(QByteArray, setupAnswer);
    QFETCH(QByteArray, endAnswer);
    QFETCH(QString, result);
    QFETCH(QByteArray, written);
    // The answer is chosen by the command, not by its turn, so a driver that sent E first would
    // get the wrong text. A dash is returned as no reply.
    m_channel->setScript([=](const QByteArray& w) {
        const QByteArray a = w == "SETUP" ? setupAnswer : endAnswer;
        return a == "-" ? Replies{} : Replies{{0.2, a}};
    });
    KeyReader reader(*m_channel);
    reader.setType(1);
    QCOMPARE(reader.kontrolleSchloss(), result);
    QCOMPARE(m_channel->written(), written);
    // After a check that was answered nothing of the answer may stay behind, or the next poll
    // would look for a key message in it. Rows ending in a time-out are left out.
    if (result != "Zeitüberschreitung Kontrolle Magnetschloss")
        QVERIFY(reader.buffer().isEmpty());
}

// A key message is CODE, 16 characters and two check characters, 22 in all; a removal is REMOVED
// and two more, 9 in all. Whatever cannot be the beginning of one of them is thrown away, and an
// incomplete message waits in the buffer for the next poll.
void TestDeviceProtocols::keyMessages_areRecognisedAcrossPollsAndDiscarded_data() {
    using M = KeyReader::Message;
    QTest::addColumn<QList<QByteArray>>("polls");
    QTest::addColumn<QList<int>>("messages"); // every message read, in order
    QTest::addColumn<QByteArray>("buffer");   // what waits for the next poll
    const QByteArray code = "CODE0123456789ABCDEF\r\n";
    const int in = int(M::KeyInserted), out = int(M::KeyRemoved);
    QTest::newRow("whole key message") << QList<QByteArray>{code} << QList<int>{in} << QByteArray();
    QTest::newRow("split 10 and 12") << QList<QByteArray>{code.left(10), code.mid(10)} << QList<int>{in}
                                     << QByteArray();
    QTest::newRow("removal") << QList<QByteArray>{"REMOVED\r\n"} << QList<int>{out} << QByteArray();
    QTest::newRow("set-up text discarded")
        << QList<QByteArray>{"Setup\r\n", "REMOVED\r\n"} << QList<int>{out} << QByteArray();
    // Only the count of the two last characters matters, not their value: any two complete the
    // message.
    QTest::newRow("check characters not examined")
        << QList<QByteArray>{"CODE0123456789ABCDEF\x02\x7f", "REMOVED#!"} << QList<int>{in, out}
        << QByteArray();
    QTest::newRow("noise before a message dropped")
        << QList<QByteArray>{"xx" + code} << QList<int>{in} << QByteArray();
    // 21 of 22 bytes, so no message yet; the x is gone and the unfinished message remains whole.
    QTest::newRow("noise, then a message still arriving")
        << QList<QByteArray>{"x", code.left(21)} << QList<int>{} << code.left(21);
    QTest::newRow("removal after line noise")
        << QList<QByteArray>{"\x13\x88q", "REMOVED\r\n"} << QList<int>{out} << QByteArray();
    QTest::newRow("removal and the next key in one poll")
        << QList<QByteArray>{"REMOVED\r\n" + code} << QList<int>{out, in} << QByteArray();
    // Of the noise nothing is kept, but REMOV could still become REMOVED with the next bytes and
    // so has to stay.
    QTest::newRow("noise keeps only a possible start")
        << QList<QByteArray>{"zzzzREMOV"} << QList<int>{} << QByteArray("REMOV");
}

// Each part is read until no message is left, so a part holding two messages yields both, in the
// order of their arrival.
void TestDeviceProtocols::keyMessages_areRecognisedAcrossPollsAndDiscarded() {
    QFETCH(QList<QByteArray>, polls);
    QFETCH(QList<int>, messages);
    QFETCH(QByteArray, buffer);
    KeyReader reader(*m_channel);
    QList<int> read;
    for (const QByteArray& part : polls) {
        m_channel->feed(part);
        // Half a second is ample for one part to arrive; the following part is fed only after this
        // one has been read.
        m_clock->advance(0.5);
        for (KeyReader::Message m = reader.readMessage(); m != KeyReader::Message::None;
             m = reader.readMessage()) {
            read << int(m);
            // Checked at once, because lastCode() holds just one code and a later key would
            // replace it.
            if (m == KeyReader::Message::KeyInserted)
                QCOMPARE(reader.lastCode(), QStringLiteral("0123456789ABCDEF"));
        }
    }
    QCOMPARE(read, messages);
    QCOMPARE(reader.buffer(), buffer);
}

// Unlike readMessage() in a loop, poll() hands out one message at a time. The second stays in the
// buffer and is reported at the next tick although no new bytes have come.
void TestDeviceProtocols::keyPoll_reportsOneMessageATickAndLosesNone() {
    KeyReader reader(*m_channel);
    QStringList events;
    connect(&reader, &KeyReader::inserted, this, [&](const QString& code) { events << "in " + code; });
    connect(&reader, &KeyReader::removed, this, [&] { events << "out"; });
    m_channel->feed("REMOVED\r\nCODE0123456789ABCDEF\r\n");
    m_clock->advance(0.5);
    reader.poll();
    QCOMPARE(events, QStringList{"out"});
    reader.poll();
    QCOMPARE(events, (QStringList{"out", "in 0123456789ABCDEF"}));
    // With the buffer used up, a further poll must not report the last message again.
    reader.poll();
    QCOMPARE(events.size(), 2);
}

// A removal that arrives behind a long burst of noise must not wait until the noise has been
// worked off over many polls.
void TestDeviceProtocols::keyPoll_afterANoiseBurst_seesTheRemovalAtTheNextPoll() {
    // Ten bits for each character, as with one start bit, eight data bits and one stop bit: about
    // 1.04 ms.
    constexpr double CharacterTime = 10.0 / 9600.0;
    constexpr int Noise = 9600; // ten seconds of a chattering line at 9600 baud
    KeyReader reader(*m_channel);
    QSignalSpy removed(&reader, &KeyReader::removed);
    m_channel->feed(QByteArray(Noise, 'x'));
    // Delayed by the length of the noise, 9600 * 10 / 9600 = 10 s, so it comes directly behind the
    // last x.
    m_channel->feed("REMOVED\r\n", Noise * CharacterTime);
    // The moment the ninth and last character of REMOVED CR LF is in, a little over 10.009 s from
    // now.
    const double complete = m_clock->monotonicSeconds() + (Noise + 9) * CharacterTime;
    // The poll every 500 ms; each takes what had come when it began.
    while (m_clock->monotonicSeconds() < complete) {
        reader.poll();
        m_clock->advance(0.5);
    }
    // The first poll after the message is complete; one is enough, and the removal is reported
    // once.
    reader.poll();
    QCOMPARE(removed.count(), 1);
}

// The probe uses the same steps as the relay operation, but its texts differ: a second step left
// unanswered is a transmission error here, where RelayCard reports a time-out.
void TestDeviceProtocols::deviceProbe_judgesAnswersWithoutWaiting_data() {
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<DeviceProbe::State>("state");
    QTest::addColumn<QString>("failure");
    QTest::newRow("both echoed") << Behaviour::Echo << DeviceProbe::State::Passed << QString();
    QTest::newRow("wrong first echo")
        << Behaviour::WrongFirst << DeviceProbe::State::Failed << "Übertragungsfehler Vorwahl Aus Pumpe";
    QTest::newRow("second stays silent") << Behaviour::SilentSecond << DeviceProbe::State::Failed
                                         << "Übertragungsfehler Bestätigung Aus Pumpe";
    // The failure of the line itself is passed on without naming a step, as no step got an answer
    // to judge.
    QTest::newRow("line fails") << Behaviour::Failed << DeviceProbe::State::Failed << "Lesefehler";
    QTest::newRow("chatter") << Behaviour::Chatter << DeviceProbe::State::Failed
                             << "Übertragungsfehler Vorwahl Aus Pumpe";
}

// Plays the part of a timer: one look, then 20 ms for the world to go on. 500 looks allow ten
// seconds of fake time; a probe that never ended would leave the loop still running and fail the
// comparison of states.
void TestDeviceProtocols::deviceProbe_judgesAnswersWithoutWaiting() {
    QFETCH(Behaviour, behaviour);
    QFETCH(DeviceProbe::State, state);
    QFETCH(QString, failure);
    script(*m_channel, behaviour);
    DeviceProbe probe(*m_channel, RelayCard::switchSteps(RelayCard::Operation::PumpOff));
    // Each look returns at once: time passes only between the looks, as between the watch's ticks.
    for (int looks = 0; looks < 500; ++looks) {
        // Any waiting inside advance() would show on the fake clock, so the time is taken around
        // every single look.
        const double before = m_clock->monotonicSeconds();
        const DeviceProbe::State now = probe.advance();
        // Reading what came moves the line's clock a little; a wait for the answer would move it far.
        QVERIFY2(m_clock->monotonicSeconds() - before < 0.01, "the check waited for its answer");
        if (now != DeviceProbe::State::Running)
            break;
        m_clock->advance(0.02);
    }
    QCOMPARE(probe.state(), state);
    QCOMPARE(probe.failure(), failure);
    // 22 is the preselect of pump off. On a failing or chattering line the written bytes are not
    // compared.
    if (behaviour != Behaviour::Failed && behaviour != Behaviour::Chatter)
        QCOMPARE(m_channel->written().left(1), bytes({22}));
}

// While the line is held, ordinary operations are refused and only the probe gets through, so that
// a check and a switching command cannot mix their bytes and echoes.
void TestDeviceProtocols::heldLine_failsEveryOperationButTheCheck() {
    script(*m_channel, Behaviour::Echo);
    m_channel->hold(true);
    RelayCard relay(*m_channel);
    // Refused before anything is written: the card answers correctly here, so the hold alone
    // causes the failure.
    QCOMPARE(relay.pumpeAus(), "Sonstiger Fehler beim Ausschalten Pumpe");
    QVERIFY(m_channel->written().isEmpty());
    DeviceProbe probe(*m_channel, RelayCard::checkSteps());
    // The echo comes after 10 ms and each turn adds 20, so the clock moving on is what lets this
    // loop end.
    while (probe.advance() == DeviceProbe::State::Running)
        m_clock->advance(0.02);
    QCOMPARE(probe.state(), DeviceProbe::State::Passed);
    QCOMPARE(m_channel->written(), bytes({0}));
    // The hold leaves no trace: the same object works again as soon as the line is released.
    m_channel->hold(false);
    QCOMPARE(relay.pumpeAus(), "Ok");
}

// The card gets level * factor / 100, rounded with halves to the even number and kept within 30
// and 2999. Raising to the minimum holds for a level of 0 too.
void TestDeviceProtocols::dosingLevel_isScaledRoundedToEvenAndLimited_data() {
    QTest::addColumn<qint64>("level");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("sent");
    QTest::newRow("wash level 1 is raised to 30") << 1LL << 100.0 << 30;
    QTest::newRow("factor 50: 500.5 to even 500") << 1001LL << 50.0 << 500;
    QTest::newRow("factor 50: 501.5 to even 502") << 1003LL << 50.0 << 502;
    // 30.500001 lies above the half and goes to 31; exactly 30.5 would go to the even 30. Cutting
    // off the last decimals of the factor would change the result.
    QTest::newRow("fractional factor just above half rounds up") << 1LL << 3050.0001 << 31;
    QTest::newRow("expected 0 gives the minimum") << 0LL << 100.0 << 30;
    QTest::newRow("2999 stays") << 2999LL << 100.0 << 2999;
    QTest::newRow("3000 is lowered to 2999") << 3000LL << 100.0 << 2999;
    QTest::newRow("4000 is lowered to 2999") << 4000LL << 100.0 << 2999;
    QTest::newRow("a huge level does not wrap round") << 10000000000000LL << 100.0 << 2999;
    // Fifty times the largest 64-bit number does not fit in 64 bits, so the limit has to take
    // effect without an overflowing product.
    QTest::newRow("the largest level with a large factor")
        << std::numeric_limits<qint64>::max() << 5000.0 << 2999;
}

// Typed values pass through a double first, which can be far larger than a 64-bit number,
// infinite, or no number at all. The first two are brought to the limits; for the last no level
// exists.
void TestDeviceProtocols::typedDosingLevel_isLimitedNeverWrapped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("sent"); // -1: nothing is sent
    QTest::newRow("ordinary") << "1500" << 1500;
    QTest::newRow("half to even") << "1500.5" << 1500;
    QTest::newRow("huge") << "10000000000000" << 2999;
    QTest::newRow("beyond any whole number") << "1e300" << 2999;
    QTest::newRow("infinite") << "inf" << 2999;
    QTest::newRow("negative infinite") << "-inf" << 30;
    QTest::newRow("not a number") << "nan" << -1;
}

// What the operator types into the dosing field reaches the card within its limits, whatever its size.
void TestDeviceProtocols::typedDosingLevel_isLimitedNeverWrapped() {
    QFETCH(QString, typed);
    QFETCH(int, sent);
    bool ok = false;
    const double value = typed.toDouble(&ok);
    QVERIFY(ok);
    const auto level = DosingCard::typedLevel(value);
    QCOMPARE(level.has_value(), sent >= 0);
    // A factor of 100 leaves the level as it is, so the number compared shows the rounding and the
    // limits only.
    if (level)
        QCOMPARE(DosingCard::cardLevel(*level, Currency::fromWhole(100)), sent);
}

void TestDeviceProtocols::dosingLevel_isScaledRoundedToEvenAndLimited() {
    QFETCH(qint64, level);
    QFETCH(double, factor);
    QFETCH(int, sent);
    QCOMPARE(DosingCard::cardLevel(level, Currency::fromDouble(factor)), sent);
}

// The command is 3, 128 and the level as two bytes, high byte first; the card confirms with the
// same two. A confirmation of another level and one of the wrong length have different texts.
void TestDeviceProtocols::dosingSetLevel_returnsItsResultText_data() {
    QTest::addColumn<qint64>("level");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("chatter");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("written");
    // 11 * 256 + 183 = 2999, the highest level the card is given.
    const QByteArray max = bytes({3, 128, 11, 183});
    QTest::newRow("2999 confirmed") << 2999LL << bytes({11, 183}) << false << "Ok" << max;
    // Level 1 is raised to 30 before sending, so the confirmation expected is that of 30, not of
    // 1.
    QTest::newRow("level 30 confirmed") << 1LL << bytes({0, 30}) << false << "Ok" << bytes({3, 128, 0, 30});
    QTest::newRow("other level confirmed")
        << 2999LL << bytes({11, 182}) << false << "Stufe nicht gesetzt" << max;
    QTest::newRow("three bytes") << 2999LL << bytes({11, 183, 0}) << false
                                 << "Übertragungsfehler Dosierpumpe Stufe" << max;
    QTest::newRow("silent") << 2999LL << QByteArray() << false << "Übertragungsfehler Dosierpumpe Stufe"
                            << max;
    QTest::newRow("chatter") << 2999LL << QByteArray() << true << "" << QByteArray();
}

// levelSet follows the confirmation, not the sending: a level the card did not confirm is not
// announced.
void TestDeviceProtocols::dosingSetLevel_returnsItsResultText() {
    QFETCH(qint64, level);
    QFETCH(QByteArray, answer);
    QFETCH(bool, chatter);
    QFETCH(QString, result);
    QFETCH(QByteArray, written);
    m_channel->setScript([answer](const QByteArray&) {
        return answer.isEmpty() ? Replies{} : Replies{{0.1, answer}};
    });
    m_channel->setChatter(chatter);
    DosingCard card(*m_channel);
    QSignalSpy levels(&card, &DosingCard::levelSet);
    QCOMPARE(card.dosierPumpeStufe(level), result);
    QCOMPARE(m_channel->written(), written);
    QCOMPARE(levels.count(), result == "Ok" ? 1 : 0);
}

// The identification is accepted with 40 characters of which the first four are KVTP; the rest may
// be anything, as the row of x shows. One character short is a transmission error, complete
// silence a time-out.
void TestDeviceProtocols::dosingCheck_returnsItsResultText_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("chatter");
    QTest::addColumn<QString>("result");
    const QByteArray tail(36, 'x');
    QTest::newRow("identified") << "KVTP" + tail << false << "Ok";
    QTest::newRow("other card") << "KVTQ" + tail << false << "Übertragungsfehler Kontrolle Dosierpumpe";
    QTest::newRow("39 characters") << "KVTP" + tail.left(35) << false
                                   << "Übertragungsfehler Kontrolle Dosierpumpe";
    QTest::newRow("silent") << QByteArray() << false << "Zeitüberschreitung Kontrolle Dosierpumpe";
    QTest::newRow("chatter") << QByteArray() << true << "";
}

// The two halves arrive a second apart, so the driver must neither judge the first 20 characters
// as a short answer nor give up between them. Under chatter the request, the single byte 138, is
// not sent.
void TestDeviceProtocols::dosingCheck_returnsItsResultText() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, chatter);
    QFETCH(QString, result);
    // The card sends its identification slowly, the last characters after more than a second.
    m_channel->setScript([answer](const QByteArray&) {
        return answer.isEmpty() ? Replies{} : Replies{{0.2, answer.left(20)}, {1.2, answer.mid(20)}};
    });
    m_channel->setChatter(chatter);
    DosingCard card(*m_channel);
    QCOMPARE(card.kontrolledosierpumpe(), result);
    QCOMPARE(m_channel->written(), chatter ? QByteArray() : bytes({138}));
}

QTEST_GUILESS_MAIN(TestDeviceProtocols)
#include "tst_deviceprotocols.moc"
