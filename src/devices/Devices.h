#pragma once

#include <functional>
#include <memory>

namespace kvt {

struct Konfiguration;
class DosingCard;
class KeyReader;
class RelayCard;
class Scale;
class Scanner;
class SerialChannel;

// The five station devices, each on its own channel; one set per process.
class Devices {
public:
    enum class Kind { Relay, Scale, KeyReader, Scanner, Dosing };
    using ChannelFactory = std::function<std::unique_ptr<SerialChannel>(Kind)>;

    // Real serial ports of the program folder, or the channels a factory makes (tests).
    explicit Devices(const ChannelFactory& factory = {});
    ~Devices();
    Devices(const Devices&) = delete;

    Scale& scale() { return *m_scale; }
    KeyReader& keyReader() { return *m_keyReader; }
    RelayCard& relay() { return *m_relay; }
    DosingCard& dosing() { return *m_dosing; }
    Scanner& scanner() { return *m_scanner; }
    SerialChannel& channel(Kind kind);
    const SerialChannel& channel(Kind kind) const;

    // Device types, the scale's calibration and the dosing card's overall factor.
    void configure(const Konfiguration& config);

    // Replaces the process-wide set (tests, start); the old one is destroyed.
    static void install(std::unique_ptr<Devices> devices);

private:
    std::unique_ptr<SerialChannel> m_channels[5];
    std::unique_ptr<Scale> m_scale;
    std::unique_ptr<KeyReader> m_keyReader;
    std::unique_ptr<RelayCard> m_relay;
    std::unique_ptr<DosingCard> m_dosing;
    std::unique_ptr<Scanner> m_scanner;
};

// The process-wide devices; created with real ports on first use.
Devices& devices();

} // namespace kvt
