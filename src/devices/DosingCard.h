#pragma once

#include "database/Currency.h"

#include "devices/DeviceProbe.h"

#include <QObject>
#include <QString>
#include <optional>

namespace kvt {

class SerialChannel;

// The interface card "TOLM Dosierpumpe": sets the dosing pump's level (Stufe) 30 to 2999.
class DosingCard : public QObject {
    Q_OBJECT
public:
    explicit DosingCard(SerialChannel& channel, QObject* parent = nullptr);
    SerialChannel& channel() { return m_channel; }

    // Percent applied to every level (Gesamtkalibrierfaktor).
    void setOverallFactor(Currency percent) { m_factor = percent; }
    Currency overallFactor() const { return m_factor; }

    // Start check and port search: 40 characters beginning with "KVTP".
    QString kontrolledosierpumpe();
    // Scales, limits and sends a level; on "Ok" emits levelSet with the level the card confirmed.
    QString dosierPumpeStufe(qint64 level);
    // The identification and a level as steps that do not block (a card that comes back).
    static QList<DeviceProbe::Step> identificationSteps();
    QList<DeviceProbe::Step> levelSteps(qint64 level) const;
    QString setLevel(qint64 level) { return dosierPumpeStufe(level); }

    // The level sent for a given one: scaled by the factor, halves to even, limited to 30...2999.
    static int cardLevel(qint64 level, Currency factorPercent);
    // A whole level from a quantity or a typed number: halves to the even number.
    static qint64 wholeLevel(Currency value);
    // The whole level for a number typed by the operator; nothing for a number that is none (nan).
    // Any size is taken: the card's limits apply afterwards.
    static std::optional<qint64> typedLevel(double typed);

signals:
    void levelSet(int level);

private:
    SerialChannel& m_channel;
    Currency m_factor = Currency::fromWhole(100);
};

} // namespace kvt
