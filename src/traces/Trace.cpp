/*
 * Turns a trace into bytes or tab-separated text and back. encode writes a version byte and a form
 * byte, then the stream from encodeEvents, deflated if that is shorter; decode undoes this in
 * reverse and returns nothing on damage. Writer and Reader carry the variable-length numbers. Both
 * directions keep the same running state of last time, last gap, total and delivery, so a change
 * to one side needs the same change to the other. toText and fromText are a second pair, which
 * shares the version number and the name tables but writes the values of an event in full.
 */
#include "traces/Trace.h"

#include <QLocale>
#include <QStringList>
#include <numeric>

namespace kvt::traces {

namespace {

// Stands in both the byte form and the text form; decode and fromText refuse any other number, so
// a changed layout needs a new one.
constexpr quint8 FormatVersion = 1;
constexpr quint8 Plain = 0, Deflated = 1;

// Reading flags above the kind's four bits.
constexpr quint8 Stable = 0x10;
constexpr quint8 TotalUnchanged = 0x20;  // no total difference follows
// Also set when neither weight moved, since both differences are then 0.
constexpr quint8 DeliveryFollows = 0x40; // the delivery weight moved as the total did
constexpr quint8 DeliveryKept = 0x80;    // the delivery weight stayed as it was
// Command flags.
constexpr quint8 Failed = 0x10;
// These bits overlap the reading flags, so a flag means something only once the kind is known.
constexpr quint8 HasWeight = 0x20;

// Indexed by Operation, so the order must match the enum. The names are also what fromText looks
// up: renaming one makes older exports unreadable.
const char* const OperationNames[OperationCount] = {
    "pumpon", "pumpoff", "stirreron", "stirreroff", "relay3on", "relay3off", "dosing", "zero", "finish"};
// Indexed by EventKind, which starts at 1; the empty entry fills index 0.
const char* const KindNames[] = {"",       "reading", "status", "command", "confirmed", "key",
                                 "keyout", "scan",    "typed",  "begin",   "end"};

class Writer {
public:
    void byte(quint8 b) { m_out.append(char(b)); }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02, and values below 128 take one byte.
    void unsignedNumber(quint64 v) {
        while (v >= 0x80) {
            m_out.append(char(quint8(v) | 0x80));
            v >>= 7;
        }
        m_out.append(char(v));
    }
    // Folds the sign into the lowest bit so that small negative differences stay short too: 0, -1,
    // 1, -2 become 0, 1, 2, 3.
    void number(qint64 v) { unsignedNumber((quint64(v) << 1) ^ quint64(v >> 63)); }
    // The length counts UTF-8 bytes, not characters, because the reader needs to know how far to
    // advance.
    void text(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        unsignedNumber(quint64(utf8.size()));
        m_out.append(utf8);
    }
    QByteArray& bytes() { return m_out; }

private:
    QByteArray m_out;
};

// Reads what Writer wrote. A failure sticks in m_ok while reads go on returning harmless values,
// so callers can read several fields and test ok() once. The byte array is held by reference and
// must outlive the reader.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    // Past the end this yields 0, whose clear top bit also ends a number that was cut off.
    quint8 byte() {
        if (atEnd()) {
            m_ok = false;
            return 0;
        }
        return quint8(m_bytes[m_pos++]);
    }
    quint64 unsignedNumber() {
        quint64 v = 0;
        // Ten groups of seven bits cover 64 bits; a tenth byte that still announces another one is
        // damage.
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = byte();
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        m_ok = false;
        return 0;
    }
    qint64 number() {
        const quint64 v = unsignedNumber();
        // Undoes the folding: the lowest bit selects whether the rest is inverted, so 3 gives 1 ^
        // -1 = -2.
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    QString text() {
        const quint64 size = unsignedNumber();
        // Compared as unsigned with the bytes left, so that a huge damaged length cannot turn
        // negative in the conversion to qsizetype below.
        if (!m_ok || size > quint64(m_bytes.size() - m_pos)) {
            m_ok = false;
            return {};
        }
        const QString s = QString::fromUtf8(m_bytes.constData() + m_pos, qsizetype(size));
        m_pos += qsizetype(size);
        return s;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// Must name the events whose weight encodeEvents divides by the step, or the division there would
// lose a remainder. A command with weight zero counts as having none; decoding gives the same zero
// back.
bool hasWeight(const Event& e) {
    return e.kind == EventKind::Reading || e.kind == EventKind::BeginWeight ||
           e.kind == EventKind::EndWeight || (e.kind == EventKind::Command && e.weight != Currency());
}

// The largest step every weight of the trace is a multiple of; 1 kg for a trace without weights.
qint64 weightStep(const Trace& trace) {
    // Starting from 0 works because gcd(0, x) is the absolute value of x. Weights of 12 kg and 40
    // kg give a step of 4 kg and are stored as 3 and 10.
    qint64 step = 0;
    for (const Event& e : trace.events) {
        if (!hasWeight(e))
            continue;
        step = std::gcd(step, e.weight.raw());
        if (e.kind == EventKind::Reading)
            step = std::gcd(step, e.delivery.raw());
    }
    return step > 0 ? step : Currency::Scale;
}

// The header is seven numbers: four settings, begin, step and event count. decodeEvents reads them
// in this order.
QByteArray encodeEvents(const Trace& trace) {
    Writer w;
    w.unsignedNumber(quint64(trace.scaleType));
    w.unsignedNumber(quint64(trace.settleSeconds));
    w.unsignedNumber(quint64(trace.runOnSeconds));
    w.unsignedNumber(quint64(trace.stableSignal));
    // 0 stands for an invalid begin, which decodeEvents leaves unset.
    w.number(trace.begin.isValid() ? trace.begin.toMSecsSinceEpoch() : 0);
    const qint64 step = weightStep(trace);
    w.unsignedNumber(quint64(step));
    w.unsignedNumber(quint64(trace.events.size()));
    qint64 lastMs = 0, lastGap = 0;
    qint64 total = 0, delivery = 0; // in steps
    for (const Event& e : trace.events) {
        quint8 tag = quint8(e.kind);
        // Times are stored as the change of the gap: events at 250, 500 and 760 ms have gaps of
        // 250, 250 and 260 and are written as 250, 0 and 10.
        const qint64 gap = e.ms - lastMs;
        switch (e.kind) {
        case EventKind::Reading: {
            // Exact, since the step divides both weights.
            const qint64 t = e.weight.raw() / step, d = e.delivery.raw() / step;
            if (e.stable)
                tag |= Stable;
            if (t == total)
                tag |= TotalUnchanged;
            // With the total going from 100 to 120 steps and the delivery from 0 to 20, both move
            // by 20 and only the total's difference is written. A reading with both weights at
            // rest needs just the tag and the time.
            if (d - delivery == t - total)
                tag |= DeliveryFollows;
            else if (d == delivery)
                tag |= DeliveryKept;
            // The tag goes out after its flags are complete and before the values, as the reader
            // needs it to know which values follow.
            w.byte(tag);
            // Polls come at a steady pace: the change of the gap is mostly a few milliseconds.
            w.number(gap - lastGap);
            if (t != total)
                w.number(t - total);
            if (!(tag & (DeliveryFollows | DeliveryKept)))
                w.number(d - delivery);
            // Only readings move these two; begin, end and command weights are written as whole
            // step counts, not differences.
            total = t;
            delivery = d;
            break;
        }
        case EventKind::Command:
            if (!e.ok)
                tag |= Failed;
            if (e.weight != Currency())
                tag |= HasWeight;
            w.byte(tag);
            w.number(gap - lastGap);
            w.unsignedNumber(quint64(e.code));
            w.number(e.number);
            if (tag & HasWeight)
                w.number(e.weight.raw() / step);
            // The text of a successful command is not stored, so it comes back empty.
            if (!e.ok)
                w.text(e.text);
            break;
        default:
            w.byte(tag);
            w.number(gap - lastGap);
            switch (e.kind) {
            case EventKind::Status:
                w.unsignedNumber(quint64(e.code));
                break;
            case EventKind::Confirmed:
                w.unsignedNumber(quint64(e.code));
                w.number(e.number);
                break;
            case EventKind::KeyInserted:
            case EventKind::Scan:
            case EventKind::Typed:
                w.text(e.text);
                break;
            case EventKind::BeginWeight:
            case EventKind::EndWeight:
                w.number(e.weight.raw() / step);
                break;
            default:
                break;
            }
        }
        // Runs on across all kinds, so a status between two polls also shifts the gap the next
        // reading is compared with.
        lastGap = gap;
        lastMs = e.ms;
    }
    return w.bytes();
}

// Mirrors encodeEvents field by field. It returns nothing for an unknown kind, a bad header, a
// stream that ends early or bytes left over.
std::optional<Trace> decodeEvents(const QByteArray& bytes) {
    Reader r(bytes);
    Trace trace;
    trace.scaleType = int(r.unsignedNumber());
    trace.settleSeconds = int(r.unsignedNumber());
    trace.runOnSeconds = int(r.unsignedNumber());
    trace.stableSignal = int(r.unsignedNumber());
    if (const qint64 begin = r.number(); begin != 0)
        trace.begin = QDateTime::fromMSecsSinceEpoch(begin);
    const qint64 step = qint64(r.unsignedNumber());
    const quint64 count = r.unsignedNumber();
    // Every event takes at least two bytes: a count beyond that is damage, not a reason to allocate.
    if (!r.ok() || step <= 0 || count > quint64(bytes.size()))
        return std::nullopt;
    trace.events.reserve(qsizetype(count));
    qint64 lastMs = 0, lastGap = 0, total = 0, delivery = 0;
    // Stops at the first failed read; the partial trace is then refused after the loop.
    for (quint64 i = 0; i < count && r.ok(); ++i) {
        const quint8 tag = r.byte();
        Event e;
        const int kind = tag & 0x0f;
        if (kind < int(EventKind::Reading) || kind > int(EventKind::EndWeight))
            return std::nullopt;
        e.kind = EventKind(kind);
        const qint64 gap = lastGap + r.number();
        e.ms = lastMs + gap;
        switch (e.kind) {
        case EventKind::Reading: {
            // Kept so that the delivery weight can take over the total's step below.
            const qint64 before = total;
            e.stable = tag & Stable;
            if (!(tag & TotalUnchanged))
                total += r.number();
            // Same order of tests as in the encoder: follow the total, else stay, else read an own
            // difference.
            if (tag & DeliveryFollows)
                delivery += total - before;
            else if (!(tag & DeliveryKept))
                delivery += r.number();
            e.weight = Currency::fromRaw(total * step);
            e.delivery = Currency::fromRaw(delivery * step);
            break;
        }
        case EventKind::Command:
            e.ok = !(tag & Failed);
            e.code = int(r.unsignedNumber());
            e.number = r.number();
            if (tag & HasWeight)
                e.weight = Currency::fromRaw(r.number() * step);
            if (!e.ok)
                e.text = r.text();
            break;
        case EventKind::Status:
            e.code = int(r.unsignedNumber());
            break;
        case EventKind::Confirmed:
            e.code = int(r.unsignedNumber());
            e.number = r.number();
            break;
        case EventKind::KeyInserted:
        case EventKind::Scan:
        case EventKind::Typed:
            e.text = r.text();
            break;
        case EventKind::BeginWeight:
        case EventKind::EndWeight:
            e.weight = Currency::fromRaw(r.number() * step);
            break;
        case EventKind::KeyRemoved:
            break;
        }
        if ((e.kind == EventKind::Command || e.kind == EventKind::Confirmed) && e.code >= OperationCount)
            return std::nullopt;
        lastGap = gap;
        lastMs = e.ms;
        trace.events.append(e);
    }
    // Leftover bytes mean that count and content disagree, so they are refused like a short
    // stream.
    if (!r.ok() || !r.atEnd())
        return std::nullopt;
    return trace;
}

// A tab would split the field and a line break the event, so they become spaces; such texts do not
// come back from an export unchanged.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

std::optional<Currency> parseKg(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional(Currency::fromDouble(v)) : std::nullopt;
}

std::optional<int> operationFromName(const QString& name) {
    for (int i = 0; i < OperationCount; ++i)
        if (name == QLatin1String(OperationNames[i]))
            return i;
    return std::nullopt;
}

} // namespace

// The table is indexed without a check, so op must be one of the enum's values.
QString operationName(Operation op) {
    return QString::fromLatin1(OperationNames[int(op)]);
}

QString plainKg(Currency weight) {
    QString s = weight.toString(QLocale::c(), 4);
    s.remove(QLatin1Char(','));
    // Zeros may only go after a decimal point, or 100 would shrink to 1. So 1,250.5000 becomes
    // 1250.5, and 40.0000 becomes 40 once the bare point is cut too.
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// Compares all fields, even those the kind does not use. A decoded event has defaults there, so it
// equals its source only if the source left them alone.
bool operator==(const Event& a, const Event& b) {
    return a.kind == b.kind && a.ms == b.ms && a.weight == b.weight && a.delivery == b.delivery &&
           a.stable == b.stable && a.ok == b.ok && a.code == b.code && a.number == b.number &&
           a.text == b.text;
}

bool Trace::operator==(const Trace& o) const {
    return begin == o.begin && scaleType == o.scaleType && settleSeconds == o.settleSeconds &&
           runOnSeconds == o.runOnSeconds && stableSignal == o.stableSignal && events == o.events;
}

QByteArray encode(const Trace& trace) {
    const QByteArray events = encodeEvents(trace);
    // qCompress puts a four-byte length in front, so a very short trace can come out longer and is
    // then kept plain.
    const QByteArray deflated = qCompress(events, 9);
    const bool smaller = deflated.size() < events.size();
    QByteArray out;
    out.reserve(2 + (smaller ? deflated.size() : events.size()));
    out.append(char(FormatVersion));
    out.append(char(smaller ? Deflated : Plain));
    out.append(smaller ? deflated : events);
    return out;
}

std::optional<Trace> decode(const QByteArray& bytes) {
    if (bytes.size() < 2 || quint8(bytes[0]) != FormatVersion)
        return std::nullopt;
    const quint8 form = quint8(bytes[1]);
    if (form == Plain)
        return decodeEvents(bytes.mid(2));
    if (form != Deflated)
        return std::nullopt;
    const QByteArray events = qUncompress(bytes.mid(2));
    // Damaged data uncompresses to an empty array. The stream holds at least its seven header
    // numbers, so empty is no valid result.
    if (events.isEmpty())
        return std::nullopt;
    return decodeEvents(events);
}

// Header lines start with a name and event lines with a number, which is how fromText tells them
// apart. The format line must stay ahead of the other values.
QString toText(const Trace& trace) {
    QStringList lines;
    lines << QStringLiteral("# KVT420 weight trace: milliseconds since the logon, event, values");
    lines << QStringLiteral("format\t%1").arg(FormatVersion);
    lines << QStringLiteral("begin\t%1").arg(trace.begin.toString(Qt::ISODate));
    lines << QStringLiteral("scale\t%1").arg(trace.scaleType);
    lines << QStringLiteral("settle\t%1").arg(trace.settleSeconds);
    lines << QStringLiteral("runon\t%1").arg(trace.runOnSeconds);
    lines << QStringLiteral("stablesignal\t%1").arg(trace.stableSignal);
    for (const Event& e : trace.events) {
        QStringList f{QString::number(e.ms), QString::fromLatin1(KindNames[int(e.kind)])};
        switch (e.kind) {
        case EventKind::Reading:
            f << plainKg(e.weight) << QString::number(int(e.stable)) << plainKg(e.delivery);
            break;
        case EventKind::Status:
            f << QString::number(e.code);
            break;
        case EventKind::Command:
            // The text comes last, so fromText can treat it as optional while the fields before it
            // keep their positions.
            f << operationName(Operation(e.code)) << QString::number(e.number) << plainKg(e.weight)
              << (e.ok ? QStringLiteral("ok") : QStringLiteral("failed")) << oneLine(e.text);
            break;
        case EventKind::Confirmed:
            f << operationName(Operation(e.code)) << QString::number(e.number);
            break;
        case EventKind::KeyInserted:
        case EventKind::Scan:
        case EventKind::Typed:
            f << oneLine(e.text);
            break;
        case EventKind::BeginWeight:
        case EventKind::EndWeight:
            f << plainKg(e.weight);
            break;
        case EventKind::KeyRemoved:
            break;
        }
        lines << f.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Reads line by line, skips blank lines and those starting with #, and stops at the first error.
// Events keep the order of the lines; times are not sorted or compared.
std::optional<Trace> fromText(const QString& text, QString* error) {
    Trace trace;
    bool sawFormat = false;
    int lineNumber = 0;
    auto fail = [&](const QString& why) -> std::optional<Trace> {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
        return std::nullopt;
    };
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        // Accepts files saved with Windows line ends, whose carriage return would otherwise stick
        // to the last field.
        const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        // Until the format line has been read, no other content is accepted, so a foreign file
        // fails at its first real line.
        if (!sawFormat && f[0] != QLatin1String("format"))
            return fail(QStringLiteral("not a KVT420 weight trace"));
        bool ok = false;
        const qint64 ms = f[0].toLongLong(&ok);
        if (!ok) {
            // A header line: name and value.
            if (f.size() < 2)
                return fail(QStringLiteral("no value"));
            const QString& name = f[0];
            // The result is tested only after begin has been handled, as a date is not a number.
            const int value = f[1].toInt(&ok);
            if (name == QLatin1String("begin")) {
                // A date that cannot be read leaves begin invalid without an error; toText writes
                // an empty one for an invalid begin.
                trace.begin = QDateTime::fromString(f[1], Qt::ISODate);
                continue;
            }
            if (!ok)
                return fail(QStringLiteral("not a number: ") + f[1]);
            if (name == QLatin1String("format")) {
                if (value != FormatVersion)
                    return fail(QStringLiteral("unknown format ") + f[1]);
                sawFormat = true;
            } else if (name == QLatin1String("scale")) {
                trace.scaleType = value;
            } else if (name == QLatin1String("settle")) {
                trace.settleSeconds = value;
            } else if (name == QLatin1String("runon")) {
                trace.runOnSeconds = value;
            } else if (name == QLatin1String("stablesignal")) {
                trace.stableSignal = value;
            } else {
                return fail(QStringLiteral("unknown setting ") + name);
            }
            continue;
        }
        if (f.size() < 2)
            return fail(QStringLiteral("no event"));
        Event e;
        e.ms = ms;
        int kind = 0;
        // Starts at the first real kind, so an empty name does not match the table's filler and
        // kind stays 0.
        for (int k = int(EventKind::Reading); k <= int(EventKind::EndWeight); ++k)
            if (f[1] == QLatin1String(KindNames[k]))
                kind = k;
        if (kind == 0)
            return fail(QStringLiteral("unknown event ") + f[1]);
        e.kind = EventKind(kind);
        // Counts all fields of the line, time and event name included: a reading needs 5.
        auto need = [&](int fields) { return f.size() >= fields; };
        switch (e.kind) {
        case EventKind::Reading: {
            const auto total = need(5) ? parseKg(f[2]) : std::nullopt;
            const auto delivery = need(5) ? parseKg(f[4]) : std::nullopt;
            if (!total || !delivery)
                return fail(QStringLiteral("a reading needs total, stable and delivery weight"));
            e.weight = *total;
            e.delivery = *delivery;
            e.stable = f[3] == QLatin1String("1");
            break;
        }
        case EventKind::Status:
            e.code = need(3) ? f[2].toInt(&ok) : 0;
            if (!need(3) || !ok)
                return fail(QStringLiteral("a status needs its number"));
            break;
        case EventKind::Command:
        // Both kinds start with operation and number; a command goes on with weight, result and
        // optional text.
        case EventKind::Confirmed: {
            const auto op = need(4) ? operationFromName(f[2]) : std::nullopt;
            if (!op)
                return fail(QStringLiteral("unknown operation"));
            e.code = *op;
            e.number = f[3].toLongLong(&ok);
            if (!ok)
                return fail(QStringLiteral("not a number: ") + f[3]);
            if (e.kind == EventKind::Command) {
                const auto weight = need(6) ? parseKg(f[4]) : std::nullopt;
                if (!weight)
                    return fail(QStringLiteral("a command needs weight and result"));
                e.weight = *weight;
                // Anything but ok counts as failed.
                e.ok = f[5] == QLatin1String("ok");
                e.text = f.size() > 6 ? f[6] : QString();
            }
            break;
        }
        case EventKind::KeyInserted:
        case EventKind::Scan:
        case EventKind::Typed:
            e.text = f.size() > 2 ? f[2] : QString();
            break;
        case EventKind::BeginWeight:
        case EventKind::EndWeight: {
            const auto weight = need(3) ? parseKg(f[2]) : std::nullopt;
            if (!weight)
                return fail(QStringLiteral("a weight mark needs its weight"));
            e.weight = *weight;
            break;
        }
        case EventKind::KeyRemoved:
            break;
        }
        trace.events.append(e);
    }
    // Reached without a format line only when the text held nothing but blank and comment lines.
    if (!sawFormat)
        return fail(QStringLiteral("not a KVT420 weight trace"));
    return trace;
}

} // namespace kvt::traces
