#include "devices/Scanner.h"

#include "core/Clock.h"
#include "devices/SerialChannel.h"

namespace kvt {

namespace {
// A barcode is far shorter; a scanner that keeps sending must not hold the poll for ever.
constexpr int MaxScan = 256;

QByteArray trimBlanks(QByteArray bytes) {
    while (bytes.startsWith(' '))
        bytes.remove(0, 1);
    while (bytes.endsWith(' '))
        bytes.chop(1);
    return bytes;
}
} // namespace

Scanner::Scanner(SerialChannel& channel, QObject* parent) : QObject(parent), m_channel(channel) {}

std::optional<QString> Scanner::sampleNumber(const QByteArray& scan) {
    const QByteArray trimmed = trimBlanks(scan);
    if (trimmed.size() < 4)
        return std::nullopt;
    if (trimmed.endsWith("\r\n"))
        return QString::fromLatin1(trimmed.chopped(2));
    if (trimmed.endsWith('\r'))
        return QString::fromLatin1(trimmed.chopped(1));
    return std::nullopt;
}

void Scanner::abfragescanner() {
    QByteArray scan;
    try {
        if (!m_channel.isOpen() || m_channel.charactersWaiting() == 0)
            return;
        while (m_channel.charactersWaiting() > 0) {
            scan += m_channel.readOne();
            if (scan.size() > MaxScan)
                return;
            // Pauses between characters let the scanner finish its code.
            warten(0.05);
        }
    } catch (const ChannelError&) {
        return;
    }
    if (const std::optional<QString> number = sampleNumber(scan))
        emit scanned(*number);
}

} // namespace kvt
