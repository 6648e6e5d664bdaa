#pragma once

#include <QString>
#include <optional>

namespace kvt::masterdata {

// What one tick of the key reader brought: nothing, a key put in (with its 16-character code) or the
// key taken out.
struct KeyEvent {
    enum class Kind { None, Inserted, Removed };
    Kind kind = Kind::None;
    QString code;
};

// The station's key reader as the master-data window sees it. While capture is active the main
// window's key polling steps aside, so a key held to the reader can be read into a supplier record.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual void setCaptureActive(bool active) = 0;
    // One 500 ms tick of the window's own timer.
    virtual KeyEvent read() = 0;
};

// Sets capture on construction and clears it however the owner goes away; a null source is no reader.
class KeyCaptureGuard {
public:
    explicit KeyCaptureGuard(KeySource* source);
    ~KeyCaptureGuard();
    KeyCaptureGuard(const KeyCaptureGuard&) = delete;
    KeyCaptureGuard& operator=(const KeyCaptureGuard&) = delete;

private:
    KeySource* m_source;
};

// The last key read: kept when a key is put in, forgotten when it is taken out.
class HeldKey {
public:
    void take(const KeyEvent& event);
    std::optional<QString> code() const { return m_code; }

private:
    std::optional<QString> m_code;
};

} // namespace kvt::masterdata
