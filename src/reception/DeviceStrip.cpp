/*
 * Keeps a row of status labels in step with the device lines, the disk and the link to the central
 * database. Each set method stores a source, connects its change signal and refreshes at once,
 * while a two-second timer repeats the full refresh. Health, disk figures and link status are read
 * anew from the sources each time, so refreshing twice in a row does no harm. Without a source,
 * devices show as not configured, and the disk and central labels stay hidden.
 */
#include "reception/DeviceStrip.h"

#include "forwarding/Forwarder.h"
#include "reception/DeviceWatch.h"
#include "reception/DiskWatch.h"
#include "texts/Catalogue.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace kvt {

namespace {
QString text(const QString& property) {
    return catalogueText(QStringLiteral("haupt"), QStringLiteral("geraetestatus"), property);
}
} // namespace

DeviceStrip::DeviceStrip(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("geraetestatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(16);
    for (const Devices::Kind kind : DeviceWatch::Kinds) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("geraet") + DeviceWatch::deviceKey(kind));
        // The enum value is the array index, so the kinds must number 0 to 4 to fit the five
        // slots; refresh() finds the label again the same way.
        m_labels[int(kind)] = label;
        row->addWidget(label);
    }
    // The stretch takes up the spare width, which pushes the disk label to the right edge and
    // keeps the device labels together on the left.
    row->addStretch(1);
    m_diskLabel = new QLabel(this);
    m_diskLabel->setObjectName(QStringLiteral("plattefrei"));
    m_diskLabel->hide();
    row->addWidget(m_diskLabel);
    // A change of language reaches the strip at the next turn; nothing else changes unseen.
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &DeviceStrip::refresh);
    m_timer->start();
    // No source is set yet, so this first pass writes "not configured" for every device and leaves
    // the disk label hidden.
    refresh();
}

// A null watch is allowed: refresh() then falls back to a default Health, whose state is
// NotConfigured.
void DeviceStrip::setWatch(const DeviceWatch* watch) {
    m_watch = watch;
    if (watch)
        connect(watch, &DeviceWatch::changed, this, &DeviceStrip::refresh);
    refresh();
}

void DeviceStrip::setDiskWatch(const DiskWatch* watch) {
    m_disk = watch;
    if (watch)
        connect(watch, &DiskWatch::changed, this, &DeviceStrip::refresh);
    refresh();
}

void DeviceStrip::refreshDisk() {
    // Without a watch the default figures are -1, which known() rejects. Past the return below,
    // m_disk is therefore set and can be used without another test.
    const DiskSpace space = m_disk ? m_disk->space() : DiskSpace{};
    m_diskLabel->setVisible(space.known());
    if (!space.known())
        return;
    const QString shown = text(QStringLiteral("platte")).arg(diskSizeText(space.free, catalogue::locale()));
    // Text and style are compared before they are set, because setting a style sheet makes Qt
    // restyle the label, and this runs at least every two seconds.
    if (m_diskLabel->text() != shown)
        m_diskLabel->setText(shown);
    const QString style = QStringLiteral("color: %1;")
                              .arg(m_disk->low() ? QStringLiteral("#b00020") : QStringLiteral("#404040"));
    if (m_diskLabel->styleSheet() != style)
        m_diskLabel->setStyleSheet(style);
    m_diskLabel->setToolTip(QDir::toNativeSeparators(m_disk->folder()));
}

void DeviceStrip::setForwarder(const forwarding::Forwarder* forwarder) {
    m_forwarder = forwarder;
    // The label is made on the first call only, so a later call with another forwarder reuses it.
    // A null forwarder hides it through refreshCentral().
    if (!m_central) {
        m_central = new QLabel(this);
        m_central->setObjectName(QStringLiteral("geraetzentrale"));
        // Index 5, the number of device labels, puts it right behind them and before the stretch.
        static_cast<QHBoxLayout*>(layout())->insertWidget(int(std::size(m_labels)), m_central);
    }
    if (forwarder)
        connect(forwarder, &forwarding::Forwarder::statusChanged, this, &DeviceStrip::refreshCentral);
    refreshCentral();
}

void DeviceStrip::refreshCentral() {
    // refresh() calls this from the constructor on, when setForwarder() may not have run and there
    // is no label.
    if (!m_central)
        return;
    m_central->setVisible(m_forwarder != nullptr);
    if (!m_forwarder)
        return;
    using Link = forwarding::Forwarder::Link;
    const forwarding::Forwarder::Status s = m_forwarder->status();
    QString state;
    // Green is the preset colour; the Connected case relies on it and sets only the text.
    QString colour = QStringLiteral("#1b7a2f");
    switch (s.link) {
    case Link::Connecting:
        state = text(QStringLiteral("zentraleverbindet"));
        colour = QStringLiteral("#707070");
        break;
    case Link::Connected:
        state = text(QStringLiteral("verbunden"));
        break;
    case Link::Lost:
        state = text(QStringLiteral("getrennt")).arg(s.lostSince.toString(QStringLiteral("HH:mm:ss")));
        colour = QStringLiteral("#b00020");
        break;
    }
    // Unsent changes are appended whatever the link state, so a backlog shows while connected too.
    if (s.pending > 0)
        state += QStringLiteral(", ") + text(QStringLiteral("zentraleausstehend")).arg(s.pending);
    const QString shown = text(QStringLiteral("zentrale")) + QStringLiteral(": ") + state;
    if (m_central->text() != shown)
        m_central->setText(shown);
    m_central->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    m_central->setToolTip(s.error);
}

void DeviceStrip::refresh() {
    refreshDisk();
    refreshCentral();
    for (const Devices::Kind kind : DeviceWatch::Kinds) {
        const DeviceWatch::Health h = m_watch ? m_watch->health(kind) : DeviceWatch::Health{};
        QString state;
        QString colour;
        switch (h.state) {
        case DeviceWatch::State::Connected:
            state = text(QStringLiteral("verbunden"));
            colour = QStringLiteral("#1b7a2f");
            break;
        case DeviceWatch::State::Lost:
            state = text(QStringLiteral("getrennt")).arg(h.lostSince.toString(QStringLiteral("HH:mm:ss")));
            colour = QStringLiteral("#b00020");
            break;
        case DeviceWatch::State::NotConfigured:
            state = text(QStringLiteral("nichtkonfiguriert"));
            colour = QStringLiteral("#707070");
            break;
        }
        QLabel* label = m_labels[int(kind)];
        const QString shown = text(DeviceWatch::deviceKey(kind)) + QStringLiteral(": ") + state;
        if (label->text() != shown)
            label->setText(shown);
        const QString style = QStringLiteral("color: %1;").arg(colour);
        if (label->styleSheet() != style)
            label->setStyleSheet(style);
        // DeviceWatch::answered() emits no signal, so this time follows on the timer, up to two
        // seconds late. In other states the tooltip is left as it was, and a lost device keeps the
        // last time shown.
        if (h.state == DeviceWatch::State::Connected && h.lastAnswer.isValid())
            label->setToolTip(
                text(QStringLiteral("letzteantwort")).arg(h.lastAnswer.toString(QStringLiteral("HH:mm:ss"))));
    }
}

} // namespace kvt
