#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

namespace kvt {

class SerialChannel;

// The sample scanner "NP-880K": sends each bottle's barcode followed by CR LF or CR.
class Scanner : public QObject {
    Q_OBJECT
public:
    explicit Scanner(SerialChannel& channel, QObject* parent = nullptr);
    SerialChannel& channel() { return m_channel; }

    // One tick of the scanner timer: reads a scan and reports a valid one through scanned().
    void abfragescanner();
    // The sample number in a received scan, or nullopt when it is to be dropped.
    static std::optional<QString> sampleNumber(const QByteArray& scan);

signals:
    void scanned(const QString& sampleNumber);

private:
    SerialChannel& m_channel;
};

} // namespace kvt
