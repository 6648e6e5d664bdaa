#pragma once

#include "traces/Trace.h"

#include <cmath>

namespace kvt::test {

// The shape of a made-up delivery: a tank scale polled every `pollMs`, a key, a scan, a stable begin
// weight, milk flowing at `flow` kg/s, the pump stopped after the run-on, a stable end weight.
struct DeliveryShape {
    int scaleType = 1;
    int settle = 5; // Wartezeitstabil, s
    int runOn = 10; // Laufzeitpumpe, s
    int tankKg = 500;
    int milkKg = 800;
    double flow = 10.0;      // kg/s
    int pollMs = 250;        // the scale's answers
    int changeEveryMs = 250; // how often the shown weight moves while milk flows
    int extraRunOnMs = 0;    // the pump runs this much beyond Laufzeitpumpe after the last change
    int endAfterStopMs = -1; // the end weight this long after the pump stopped; -1: settle + a tick
    bool beginStable = true; // the reading the begin weight came from
    int zeroedReadingKg = 0; // type 3: what the zeroed scale shows
    int silentFromMs = -1, silentMs = 0; // the scale does not answer in this stretch
};

// The milestones of a built delivery, in ms since the logon.
struct BuiltDelivery {
    traces::Trace trace;
    qint64 beginMs = 0, pumpStartMs = 0, lastChangeMs = 0, pumpStopMs = 0, endMs = 0;
    Currency begin, end;
};

inline BuiltDelivery buildDelivery(const DeliveryShape& s) {
    using traces::EventKind;
    using traces::Operation;
    BuiltDelivery b;
    traces::Trace& t = b.trace;
    t.begin = QDateTime(QDate(2024, 6, 3), QTime(6, 15, 0));
    t.scaleType = s.scaleType;
    t.settleSeconds = s.settle;
    t.runOnSeconds = s.runOn;
    t.stableSignal = 1;
    QList<traces::Event> marks;
    auto at = [&](qint64 ms, EventKind kind) {
        traces::Event e;
        e.kind = kind;
        e.ms = ms;
        return e;
    };
    auto status = [&](qint64 ms, int code) {
        traces::Event e = at(ms, EventKind::Status);
        e.code = code;
        marks << e;
    };
    auto command = [&](qint64 ms, Operation op, qint64 number = 0) {
        traces::Event c = at(ms, EventKind::Command);
        c.code = int(op);
        c.number = number;
        marks << c;
        traces::Event k = at(ms + 20, EventKind::Confirmed);
        k.code = int(op);
        k.number = number;
        marks << k;
    };
    traces::Event key = at(0, EventKind::KeyInserted);
    key.text = QStringLiteral("AAAA000000000001");
    marks << key;
    status(0, 10);
    command(5, Operation::StirrerOff);
    status(250, 11);
    command(255, Operation::PumpOff);
    status(500, 12);
    status(750, 13);
    traces::Event scan = at(3100, EventKind::Scan);
    scan.text = QStringLiteral("12345678901");
    marks << scan;
    status(3250, 15);
    status(3500, 16);
    const qint64 zeroMs = 3500 + s.settle * 1000 + 250;
    if (s.scaleType == 3) {
        command(zeroMs, Operation::ZeroScale);
        status(zeroMs, 17);
        status(zeroMs + 250, 18);
    }
    b.beginMs = s.scaleType == 3 ? zeroMs + 2500 : zeroMs;
    status(b.beginMs, 20);
    const qint64 pumpOn = b.beginMs + 250;
    status(pumpOn, 21);
    b.pumpStartMs = pumpOn + 250;
    command(pumpOn + 10, Operation::PumpOn);
    status(b.pumpStartMs, 24);
    status(b.pumpStartMs + 250, 25);
    const qint64 milkMs = qint64(std::llround(s.milkKg / s.flow * 1000.0));
    b.lastChangeMs = b.pumpStartMs + (milkMs + s.changeEveryMs - 1) / s.changeEveryMs * s.changeEveryMs;
    const qint64 offMs = b.lastChangeMs + s.runOn * 1000 + s.extraRunOnMs;
    status(offMs, 30);
    command(offMs + 5, Operation::PumpOff);
    b.pumpStopMs = offMs + 250;
    status(b.pumpStopMs, 32);
    status(b.pumpStopMs + 250, 33);
    b.endMs = b.pumpStopMs + (s.endAfterStopMs >= 0 ? s.endAfterStopMs : s.settle * 1000 + 250);
    status(b.endMs - 250, 40);

    // What the scale shows at a moment: the tank (type 3: since the zeroing) and its stability.
    const int zeroedBase = s.scaleType == 3 ? s.zeroedReadingKg : s.tankKg;
    auto shown = [&](qint64 ms) -> std::pair<int, bool> {
        const int base = s.scaleType == 3 && ms >= zeroMs + 250 ? zeroedBase : s.tankKg;
        if (ms < b.pumpStartMs)
            return {base, ms >= b.beginMs - 1000 ? s.beginStable : true};
        const qint64 flowing =
            std::min<qint64>((ms - b.pumpStartMs) / s.changeEveryMs * s.changeEveryMs, milkMs);
        const int kg = base + int(std::min<double>(s.milkKg, flowing * s.flow / 1000.0));
        return {kg, ms >= b.lastChangeMs + s.settle * 1000};
    };
    b.begin = Currency::fromWhole(s.scaleType == 3 ? 0 : shown(b.beginMs).first);
    b.end = Currency::fromWhole(shown(b.endMs).first);
    traces::Event begin = at(pumpOn, EventKind::BeginWeight);
    begin.weight = b.begin;
    marks << begin;
    status(b.endMs, 41);
    traces::Event end = at(b.endMs, EventKind::EndWeight);
    end.weight = b.end;
    marks << end;

    // Readings and the other events merged in time order; a reading comes first at equal times.
    std::stable_sort(marks.begin(), marks.end(), [](const auto& x, const auto& y) { return x.ms < y.ms; });
    qsizetype next = 0;
    for (qint64 ms = 100; ms <= b.endMs; ms += s.pollMs) {
        while (next < marks.size() && marks[next].ms < ms)
            t.events << marks[next++];
        if (s.silentFromMs >= 0 && ms >= s.silentFromMs && ms < s.silentFromMs + s.silentMs)
            continue;
        const auto [kg, stable] = shown(ms);
        traces::Event r = at(ms, EventKind::Reading);
        r.weight = Currency::fromWhole(kg);
        r.stable = stable;
        const bool weighing = ms >= b.pumpStartMs + 250 && ms <= b.endMs;
        r.delivery = s.scaleType == 3 ? r.weight : weighing ? r.weight - b.begin : Currency();
        t.events << r;
    }
    while (next < marks.size())
        t.events << marks[next++];
    return b;
}

} // namespace kvt::test
