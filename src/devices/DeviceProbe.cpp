#include "devices/DeviceProbe.h"

#include "core/Clock.h"
#include "devices/SerialChannel.h"

namespace kvt {

namespace {
// More than any device answers; a line that keeps sending fails its check.
constexpr int MaxAnswer = 256;

double now() {
    return Clock::instance().monotonicSeconds();
}
} // namespace

DeviceProbe::DeviceProbe(SerialChannel& channel, QList<Step> steps)
    : m_channel(channel), m_steps(std::move(steps)) {
    if (m_steps.isEmpty())
        m_state = State::Passed;
}

void DeviceProbe::append(const QList<Step>& steps) {
    m_steps += steps;
    if (m_state == State::Passed && m_index < m_steps.size())
        m_state = State::Running;
}

void DeviceProbe::fail(const QString& why) {
    m_state = State::Failed;
    m_failure = why;
}

void DeviceProbe::begin() {
    const SerialChannel::CheckAccess access(m_channel);
    // What is still waiting (a device's start-up text, the rest of an earlier answer) is not the answer.
    for (int n = m_channel.charactersWaiting(); n > 0; --n)
        m_received += m_channel.readOne();
    m_answer.clear();
    m_channel.write(m_steps[m_index].command);
    m_deadline = now() + m_steps[m_index].timeout;
    m_sent = true;
}

DeviceProbe::State DeviceProbe::advance() {
    if (m_state != State::Running)
        return m_state;
    try {
        if (!m_sent) {
            begin();
            return m_state;
        }
        const SerialChannel::CheckAccess access(m_channel);
        const Step& step = m_steps[m_index];
        for (int n = m_channel.charactersWaiting(); n > 0 && m_answer.size() <= MaxAnswer; --n) {
            m_answer += m_channel.readOne();
            m_received += m_answer.back();
            m_lastAt = now();
        }
        if (m_answer.size() > MaxAnswer) {
            fail(step.failure);
            return m_state;
        }
        const double t = now();
        // Judged once enough has come and the line has gone quiet, so that a longer answer is seen whole.
        if (m_answer.size() < step.atLeast) {
            if (t > m_deadline)
                fail(step.failure);
            return m_state;
        }
        if (t - m_lastAt < QuietGap)
            return m_state;
        if (step.accept && !step.accept(m_answer)) {
            fail(step.failure);
            return m_state;
        }
        ++m_index;
        m_sent = false;
        if (m_index == m_steps.size())
            m_state = State::Passed;
        else
            begin();
    } catch (const ChannelError& e) {
        fail(e.description());
    }
    return m_state;
}

} // namespace kvt
