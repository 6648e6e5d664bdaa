#pragma once

#include "database/Currency.h"

#include "devices/DeviceProbe.h"

#include <QObject>
#include <QString>
#include <optional>

namespace kvt {

class SerialChannel;

// The tank scale's weighing terminal: 1 "DSQ-RV", 2 "FHW-RV", 3 "Tandelor PIXON".
class Scale : public QObject {
    Q_OBJECT
public:
    // The answer of a type-3 scale to "fs": the finished weighing.
    struct Weighing {
        enum class Outcome { Ok, InputBusy, NoAnswer, Malformed };
        Outcome outcome = Outcome::NoAnswer;
        qint32 number = 0;  // the terminal's weighing number
        Currency netWeight; // kg, from tenths
    };

    explicit Scale(SerialChannel& channel, QObject* parent = nullptr);

    void setType(int type) { m_type = type; }
    int type() const { return m_type; }
    // Percent; 100 takes the terminal's value as it is.
    void setCalibration(Currency percent) { m_calibration = percent; }
    SerialChannel& channel() { return m_channel; }

    // Start check and port search: "Ok" or the failure text (may be empty). Type 3 zeroes the scale.
    QString kontrollewaage();
    // Reconnection check: one weight request of the type answered validly. Unlike the start check it
    // never zeroes a type-3 scale, which may be in the middle of a delivery.
    QString identify();
    // The identification as steps of a check that does not block (a terminal that comes back).
    QList<DeviceProbe::Step> identifySteps() const;
    // Writes the weight request of the type; no waiting. Errors are swallowed.
    void gewichtanfordern();
    // Judges the answer to the previous request; a valid one updates the weight and emits weightRead.
    void gewichtlesen();
    // One tick of the scale timer: read the last answer, send the next request.
    void poll();

    // Type 3: "at", CR. "Ok", "Zeitüberschreitung Buffer leeren",
    // "Zeitüberschreitung Warten auf Antwort Nullstellbefehl" or "Antwort auf Nullstellbefehl falsch".
    QString nullstellen();
    // Type 3: "fs", CR, the finished weighing with its number and net weight.
    Weighing abschliessen();

    // The latest valid reading: whole kilograms, rounded half away from zero.
    Currency totalWeight() const { return m_total; }
    bool isStable() const { return m_stable; }
    // Whether any valid answer was read since the start.
    bool hasReading() const { return m_hasReading; }

    // Valid answer length of a type (0 for none).
    static int answerLength(int type);
    // Judges one answer: nullopt when its length is wrong; the total weight and the stability.
    struct Reading {
        Currency total;
        bool stable = false;
    };
    static std::optional<Reading> judge(int type, const QByteArray& answer, Currency calibration);
    // The numeric value of a weight field: blanks ignored, stopped at the first foreign character.
    static double fieldValue(const QByteArray& field);

signals:
    // A valid answer was read (the weight may be unchanged).
    void weightRead();

private:
    SerialChannel& m_channel;
    int m_type = 0;
    Currency m_calibration = Currency::fromWhole(100);
    Currency m_total;
    bool m_stable = false;
    bool m_hasReading = false;
    QByteArray m_buffer;
};

} // namespace kvt
