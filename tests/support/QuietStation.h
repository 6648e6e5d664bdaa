#pragma once

#include "core/Clock.h"
#include "reception/Vorgang.h"

namespace kvt {

// The station as the delivery process sees it when every device answers at once: the relay and the
// dosing card say "Ok", the scale shows `total` and answers at every look, stable unless told not.
class QuietStation : public ProcessStation {
public:
    QString pumpeEin() override { return QStringLiteral("Ok"); }
    QString pumpeAus() override { return QStringLiteral("Ok"); }
    QString ruehrwerkEin() override { return QStringLiteral("Ok"); }
    QString ruehrwerkAus() override { return QStringLiteral("Ok"); }
    void dosingForExpectedQuantity(Currency) override {}
    void dosingWashLevel() override {}
    ZeroOutcome zeroScale() override { return ZeroOutcome::Ok; }
    FinishOutcome finishScale() override { return {}; }
    Currency totalWeight() const override { return total; }
    bool weightStable() const override { return stable; }
    double lastScaleAnswer() const override { return Clock::instance().monotonicSeconds(); }
    void showSample(const QString&) override {}
    void showStatus(const QString&) override {}
    void setModeOptionsEnabled(bool) override {}
    QString statusName(int) const override { return {}; }
    void deliveryStored() override {}

    Currency total = Currency::fromWhole(1000);
    bool stable = true;
};

} // namespace kvt
