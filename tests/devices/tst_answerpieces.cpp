/*
 * Checks that an answer reaching the station in several pieces is still taken as one by the
 * drivers of the scale, relay card, key reader, dosing card and scanner. Both tests go through the
 * same run(): one on a scripted channel and a fake clock with chosen cuts, the other over a real
 * serial channel against the simulator process. run() receives the channel and two callbacks, so
 * it does not know how time passes or who sends a key or scan. It turns what the driver reports
 * into one text, which must equal expected() on both ways.
 */
#include "StationSim.h"
#include "core/Clock.h"
#include "devices/DosingCard.h"
#include "devices/KeyReader.h"
#include "devices/QtSerialChannel.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "devices/Scanner.h"
#include "support/FakeClock.h"
#include "support/ScriptedChannel.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kvt;

namespace {

// Every exchange the station has with its five devices.
enum class Exchange {
    // The digit ending a scale entry is the terminal type that scaleType() returns for it; the
    // entries with 1 get theirs from its default branch.
    ScaleCheck1,
    ScaleCheck2,
    ScaleZeroing3,
    ScaleIdentify3,
    ScaleReading1,
    ScaleReading2,
    ScaleReading3,
    ScaleFinish3,
    RelayCheck,
    RelaySwitch,
    KeyReaderCheck,
    KeyMessage,
    DosingCheck,
    DosingLevel,
    Scan,
};

constexpr char STX = 2, ETX = 3;
// Sixteen characters: with CODE in front and CR LF behind, the key message is 22 bytes long, and
// the cuts {10, 21} further down rely on that length.
const QString KeyCode = QStringLiteral("AB12CD34EF56GH78");
const QString Sample = QStringLiteral("12345678901");

// The simulator's device and COM number (its defaults) for an exchange.
struct Line {
    const char* device;
    int port;
};

// The default branch stands for every scale entry, so an exchange with another device needs its
// own case here or it would open the scale's port.
Line lineOf(Exchange e) {
    switch (e) {
    case Exchange::RelayCheck:
    case Exchange::RelaySwitch:
        return {"relay", 1};
    case Exchange::KeyReaderCheck:
    case Exchange::KeyMessage:
        return {"keyreader", 3};
    case Exchange::Scan:
        return {"scanner", 4};
    case Exchange::DosingCheck:
    case Exchange::DosingLevel:
        return {"dosing", 5};
    default:
        return {"scale", 2};
    }
}

int scaleType(Exchange e) {
    switch (e) {
    case Exchange::ScaleCheck2:
    case Exchange::ScaleReading2:
        return 2;
    case Exchange::ScaleZeroing3:
    case Exchange::ScaleIdentify3:
    case Exchange::ScaleReading3:
    case Exchange::ScaleFinish3:
        return 3;
    default:
        return 1;
    }
}

// What a device of the station answers to a command: a tank of 1234.5 kg, stable, no weighing yet.
QByteArray deviceAnswer(Exchange e, const QByteArray& written) {
    // Both types get the same request, so only the exchange tells which layout to send: 21 bytes
    // for type 1, 19 for type 2. The cuts 20 and 18 fall between CR and LF because of these
    // lengths.
    if (written == "SI\r\n")
        return scaleType(e) == 1 ? QByteArray("ST, ,    1234.5  kg\r\n")
                                 : QByteArray("NTS ,    1234.5kg\r\n");
    if (written == "wt\r")
        return "S  G 1234.5 kg\r\n";
    if (written == "at\r")
        return "OK\r\n";
    // The second number is in tenths of a kilogram: 0012345 is read back as 1234.5 kg, the first
    // one as weighing 1.
    if (written == "fs\r")
        return QByteArray(1, STX) + "0000001 0012345" + QByteArray(1, ETX) + "\r\n";
    if (written == "SETUP")
        return "Setup mode\r\n";
    if (written == "E")
        return "Setup end\r\n";
    // Must come before the one-byte branch below, which would otherwise send the request back as
    // an echo instead of the 40 characters.
    if (written == QByteArray(1, char(138)))
        return QByteArray("KVTP scripted dosing card").leftJustified(40, ' ');
    // A level command is confirmed by repeating its last two bytes, the level with the high byte
    // first: 500 goes out as 1, 244 because 1 * 256 + 244 = 500.
    if (written.size() == 4 && written.at(0) == 3)
        return written.mid(2);
    if (written.size() == 1)
        return written; // the relay card's echo
    return {};
}

// Runs one exchange on the channel and names its outcome. `tick` lets one timer period of the
// station pass; `unprompted` makes the device send what it sends on its own (a key, a scan).
QString run(Exchange e, SerialChannel& channel, const std::function<void()>& tick,
            const std::function<void()>& unprompted) {
    // Only the scale cases call this object again. The checks and switching commands below wait
    // for their answer inside the call and need no tick; readings, keys and scans are polled and
    // do.
    Scale scale(channel);
    scale.setType(scaleType(e));
    switch (e) {
    case Exchange::ScaleCheck1:
    case Exchange::ScaleCheck2:
    case Exchange::ScaleZeroing3:
        return scale.kontrollewaage();
    case Exchange::ScaleIdentify3:
        return scale.identify();
    case Exchange::ScaleReading1:
    case Exchange::ScaleReading2:
    case Exchange::ScaleReading3:
        // The answer judged in one tick is the answer to the request of the tick before.
        for (int n = 0; n < 8 && !scale.hasReading(); ++n) {
            scale.poll();
            tick();
        }
        return scale.hasReading() ? QStringLiteral("%1 kg%2")
                                        .arg(scale.totalWeight().toDouble())
                                        .arg(scale.isStable() ? QStringLiteral(" stable") : QString())
                                  : QStringLiteral("no reading");
    case Exchange::ScaleFinish3: {
        const Scale::Weighing w = scale.abschliessen();
        return w.outcome == Scale::Weighing::Outcome::Ok
                   ? QStringLiteral("weighing %1, %2 kg").arg(w.number).arg(w.netWeight.toDouble())
                   : QStringLiteral("failed");
    }
    case Exchange::RelayCheck:
        return RelayCard(channel).kontrolleRelais();
    case Exchange::RelaySwitch:
        return RelayCard(channel).run(RelayCard::Operation::PumpOn);
    case Exchange::KeyReaderCheck: {
        KeyReader reader(channel);
        reader.setType(1);
        return reader.kontrolleSchloss();
    }
    case Exchange::KeyMessage: {
        KeyReader reader(channel);
        // The spy has to be in place before the device sends, and each tick comes before its poll
        // so that bytes have time to arrive. Eight ticks of 250 ms give the message two seconds.
        QSignalSpy inserted(&reader, &KeyReader::inserted);
        unprompted();
        for (int n = 0; n < 8 && inserted.isEmpty(); ++n) {
            tick();
            reader.poll();
        }
        return inserted.isEmpty() ? QStringLiteral("no key") : inserted.first().first().toString();
    }
    case Exchange::DosingCheck:
        return DosingCard(channel).kontrolledosierpumpe();
    case Exchange::DosingLevel:
        return DosingCard(channel).dosierPumpeStufe(500);
    case Exchange::Scan: {
        Scanner scanner(channel);
        QSignalSpy scanned(&scanner, &Scanner::scanned);
        unprompted();
        for (int n = 0; n < 8 && scanned.isEmpty(); ++n) {
            tick();
            scanner.abfragescanner();
        }
        return scanned.isEmpty() ? QStringLiteral("no scan") : scanned.first().first().toString();
    }
    }
    return {};
}

// The tank's 1234.5 kg shows as 1235 in a reading, which is rounded to whole kilograms with the
// half going up, while a finished weighing keeps its tenth.
QString expected(Exchange e) {
    switch (e) {
    case Exchange::ScaleReading1:
    case Exchange::ScaleReading2:
    case Exchange::ScaleReading3:
        return QStringLiteral("1235 kg stable");
    case Exchange::ScaleFinish3:
        return QStringLiteral("weighing 1, 1234.5 kg");
    case Exchange::KeyMessage:
        return KeyCode;
    case Exchange::Scan:
        return Sample;
    default:
        return QStringLiteral("Ok");
    }
}

QByteArray unpromptedBytes(Exchange e) {
    if (e == Exchange::KeyMessage)
        return "CODE" + KeyCode.toLatin1() + "\r\n";
    if (e == Exchange::Scan)
        return Sample.toLatin1() + "\r\n";
    return {};
}

} // namespace

// Lets QFETCH and addColumn carry the enum. The macro has to stand at global scope, hence after
// the unnamed namespace is closed.
Q_DECLARE_METATYPE(Exchange)

// Answers arrive a few bytes at a time, as on a real line: every exchange still gets its answer whole.
class TestAnswerPieces : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void answerInPieces_isTakenWhole_data();
    void answerInPieces_isTakenWhole();
    void answerAtLineRate_isTakenWhole_data();
    void answerAtLineRate_isTakenWhole();
};

// Runs after every data row, also when a check ended the test early, so the global clock does not
// keep pointing at a FakeClock that lived on the test's stack.
void TestAnswerPieces::cleanup() {
    Clock::setInstance(nullptr);
}

void TestAnswerPieces::answerInPieces_isTakenWhole_data() {
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<QList<int>>("cuts");
    // The worst places: inside a number, between CR and LF, after the first character.
    QTest::newRow("scale type 1 check") << Exchange::ScaleCheck1 << QList<int>{11, 20};
    QTest::newRow("scale type 2 check") << Exchange::ScaleCheck2 << QList<int>{11, 18};
    QTest::newRow("scale type 3 zeroing") << Exchange::ScaleZeroing3 << QList<int>{1, 3};
    QTest::newRow("scale type 3 identification") << Exchange::ScaleIdentify3 << QList<int>{7, 15};
    QTest::newRow("scale type 1 reading") << Exchange::ScaleReading1 << QList<int>{11, 20};
    QTest::newRow("scale type 2 reading") << Exchange::ScaleReading2 << QList<int>{11, 18};
    QTest::newRow("scale type 3 reading") << Exchange::ScaleReading3 << QList<int>{7, 15};
    // Of the 19 bytes the cuts split the weighing number (after three digits), the weight (001 and
    // 2345) and the CR LF pair.
    QTest::newRow("scale type 3 finish") << Exchange::ScaleFinish3 << QList<int>{4, 12, 18};
    // The relay card answers with a single byte, so there is nothing to cut.
    QTest::newRow("relay check") << Exchange::RelayCheck << QList<int>{};
    QTest::newRow("relay switching") << Exchange::RelaySwitch << QList<int>{};
    // The same cuts serve two answers: 10 falls just before the CR of "Setup mode" and between CR
    // and LF of the shorter "Setup end".
    QTest::newRow("key reader check") << Exchange::KeyReaderCheck << QList<int>{1, 10};
    QTest::newRow("key message") << Exchange::KeyMessage << QList<int>{10, 21};
    // Cut after the first four characters, in the middle, and before the last one, so 39 of 40
    // characters are there for a whole pause.
    QTest::newRow("dosing identification") << Exchange::DosingCheck << QList<int>{4, 20, 39};
    QTest::newRow("dosing level") << Exchange::DosingLevel << QList<int>{1};
    QTest::newRow("sample scan") << Exchange::Scan << QList<int>{5, 12};
}

void TestAnswerPieces::answerInPieces_isTakenWhole() {
    QFETCH(Exchange, exchange);
    QFETCH(QList<int>, cuts);
    // Declared before the channel, which holds a pointer to it and is therefore destroyed first.
    FakeClock clock;
    Clock::setInstance(&clock);
    ScriptedChannel channel(&clock);
    QVERIFY(channel.open(1));
    // A USB adapter's pause between its packets, after a short turnaround of the device.
    constexpr double Pause = 0.03;
    channel.setScript([&](const QByteArray& written) {
        const QByteArray answer = deviceAnswer(exchange, written);
        return ScriptedChannel::inPieces(answer, cuts, Pause, 0.005);
    });
    const auto tick = [&] { clock.advance(0.25); };
    const auto unprompted = [&] {
        for (const ScriptedChannel::Reply& piece :
             ScriptedChannel::inPieces(unpromptedBytes(exchange), cuts, Pause))
            channel.feed(piece.bytes, piece.delay);
    };
    QCOMPARE(run(exchange, channel, tick, unprompted), expected(exchange));
}

void TestAnswerPieces::answerAtLineRate_isTakenWhole_data() {
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<QString>("pieces");
    const struct {
        const char* name;
        Exchange exchange;
    } exchanges[] = {
        {"scale type 1 check", Exchange::ScaleCheck1},
        {"scale type 2 check", Exchange::ScaleCheck2},
        {"scale type 3 zeroing", Exchange::ScaleZeroing3},
        {"scale type 3 identification", Exchange::ScaleIdentify3},
        {"scale type 1 reading", Exchange::ScaleReading1},
        {"scale type 2 reading", Exchange::ScaleReading2},
        {"scale type 3 reading", Exchange::ScaleReading3},
        {"scale type 3 finish", Exchange::ScaleFinish3},
        {"relay check", Exchange::RelayCheck},
        {"relay switching", Exchange::RelaySwitch},
        {"key reader check", Exchange::KeyReaderCheck},
        {"key message", Exchange::KeyMessage},
        {"dosing identification", Exchange::DosingCheck},
        {"dosing level", Exchange::DosingLevel},
        {"sample scan", Exchange::Scan},
    };
    // Two rows for each exchange: with the text left empty no "pieces" command is sent and the
    // simulator keeps its default of single characters.
    for (const auto& [name, exchange] : exchanges) {
        QTest::addRow("%s, byte by byte", name) << exchange << QString();
        QTest::addRow("%s, in packets", name) << exchange << QStringLiteral("random 20");
    }
}

void TestAnswerPieces::answerAtLineRate_isTakenWhole() {
    QFETCH(Exchange, exchange);
    QFETCH(QString, pieces);
    // The order of declaration matters on leaving: the channel declared below goes first, then the
    // simulator process is stopped, and only then is the folder both of them use removed.
    QTemporaryDir folder;
    test::StationSim sim;
    // At 9600 baud, the simulator's default: one character every 1.04 ms.
    QVERIFY(sim.start(folder.path(), {"--scale", QString::number(scaleType(exchange)), "--tank", "1234.5",
                                      "--settle", "0"}));
    const Line line = lineOf(exchange);
    const QString device = QString::fromLatin1(line.device);
    if (!pieces.isEmpty())
        QCOMPARE(sim.command(QStringLiteral("pieces %1 %2").arg(device, pieces)), "ok pieces");
    QtSerialChannel channel(folder.path());
    QVERIFY2(channel.open(line.port), qPrintable(channel.openError()));
    // Real time here, unlike the fake clock above; qWait also runs the event loop during the
    // quarter second.
    const auto tick = [] { QTest::qWait(250); };
    const auto unprompted = [&] {
        // The simulator plays the user: its reply only says that the command was accepted, while
        // the key code or sample itself travels over the serial line to the driver.
        const QString reply = exchange == Exchange::KeyMessage ? sim.command("insert " + KeyCode)
                                                               : sim.command("scan " + Sample);
        QVERIFY(reply.startsWith("ok"));
    };
    QCOMPARE(run(exchange, channel, tick, unprompted), expected(exchange));
}

// A QCoreApplication is enough, but one is needed: the waits and the simulator's line reading
// process events.
QTEST_GUILESS_MAIN(TestAnswerPieces)
#include "tst_answerpieces.moc"
