#pragma once

namespace kvt {

// The steps of one delivery, numbered as the station's log, status line and operators know them.
enum class DeliveryStatus : int {
    Rest = 0,             // no delivery; the stirrer runs
    LoggedOn = 10,        // a key logged a supplier on: stirrer off
    StirrerStopped = 11,  // pump off (it must be off before anything is weighed)
    SampleWaitStart = 12, // start of the wait for the sample number
    SampleWait = 13,      // waiting for the sample number (scanned or typed)
    SettleStart = 15,     // start of the settling wait
    Settling = 16,        // waiting for a stable begin weight (type 3: zero the scale)
    ZeroStart = 17,       // type 3: zeroing sent
    Zeroing = 18,         // type 3: waiting for the zeroed scale
    BeginRecord = 20,     // begin weight, date and time; dosing level
    PumpOn = 21,          // pump on
    PumpStart = 24,       // the pump runs: start watching the weight
    Pumping = 25,         // milk flows until the weight stays unchanged
    PumpOff = 30,         // pump off
    EndSettleStart = 32,  // start of the settling wait for the end weight
    EndSettling = 33,     // waiting for a stable end weight
    EndRecord = 40,       // end weight, date and time (type 3: the finished weighing)
    WriteRecord = 41,     // the delivery row is written
    Stored = 42,          // wash level; the stirrer wait starts
    StirrerWait = 43,     // waiting before the stirrer runs again
    StirrerOn = 50,       // stirrer on, then at rest
};

constexpr int number(DeliveryStatus status) {
    return int(status);
}

} // namespace kvt
