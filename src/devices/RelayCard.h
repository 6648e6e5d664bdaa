#pragma once

#include "devices/DeviceProbe.h"

#include <QObject>
#include <QString>

namespace kvt {

class SerialChannel;

// The relay card "TOLM Relaiskarte": milk pump, tank stirrer and relay 3, each switched by a
// preselect byte and a confirmation byte that the card echoes.
class RelayCard : public QObject {
    Q_OBJECT
public:
    enum class Operation { PumpOn, PumpOff, StirrerOn, StirrerOff, Relay3On, Relay3Off };

    explicit RelayCard(SerialChannel& channel, QObject* parent = nullptr);
    SerialChannel& channel() { return m_channel; }

    // Start check and port search: byte 0 echoed.
    QString kontrolleRelais();
    QString pumpeEin() { return run(Operation::PumpOn); }
    QString pumpeAus() { return run(Operation::PumpOff); }
    QString ruehrwerkEin() { return run(Operation::StirrerOn); }
    QString ruehrwerkAus() { return run(Operation::StirrerOff); }
    QString relais3Ein() { return run(Operation::Relay3On); }
    QString relais3Aus() { return run(Operation::Relay3Off); }
    // English spellings of the same operations.
    QString pumpOn() { return pumpeEin(); }
    QString pumpOff() { return pumpeAus(); }
    QString stirrerOn() { return ruehrwerkEin(); }
    QString stirrerOff() { return ruehrwerkAus(); }

    // The two-stage exchange of one operation: "Ok" or its failure text (empty when input keeps coming).
    QString run(Operation operation);

    // The same exchanges as steps of a check that does not block (a card that comes back).
    static QList<DeviceProbe::Step> checkSteps();
    static QList<DeviceProbe::Step> switchSteps(Operation operation);

signals:
    // The card confirmed an operation; the window updates its pump and stirrer display.
    void switched(kvt::RelayCard::Operation operation);

private:
    SerialChannel& m_channel;
};

} // namespace kvt
