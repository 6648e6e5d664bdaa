/*
 * Switches a key reader's capture on for a guard's lifetime and remembers the last inserted key,
 * where a tick that brings nothing leaves it unchanged.
 */
#include "masterdata/KeySource.h"

namespace kvt::masterdata {

KeyCaptureGuard::KeyCaptureGuard(KeySource* source) : m_source(source) {
    if (m_source)
        m_source->setCaptureActive(true);
}

KeyCaptureGuard::~KeyCaptureGuard() {
    if (m_source)
        m_source->setCaptureActive(false);
}

void HeldKey::take(const KeyEvent& event) {
    if (event.kind == KeyEvent::Kind::Inserted)
        m_code = event.code;
    else if (event.kind == KeyEvent::Kind::Removed)
        m_code.reset();
}

} // namespace kvt::masterdata
