#include "reception/DeviceStrip.h"

#include "reception/DeviceWatch.h"
#include "texts/Catalogue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace kvt {

namespace {
constexpr Devices::Kind Kinds[] = {Devices::Kind::Relay, Devices::Kind::Scale, Devices::Kind::KeyReader,
                                   Devices::Kind::Scanner, Devices::Kind::Dosing};

QString text(const char* property) {
    return catalogueText("haupt", "geraetestatus", property);
}
} // namespace

const char* DeviceStrip::labelName(Devices::Kind kind) {
    switch (kind) {
    case Devices::Kind::Relay:
        return "geraetrelais";
    case Devices::Kind::Scale:
        return "geraetwaage";
    case Devices::Kind::KeyReader:
        return "geraetschloss";
    case Devices::Kind::Scanner:
        return "geraetscanner";
    case Devices::Kind::Dosing:
        break;
    }
    return "geraetdosierpumpe";
}

DeviceStrip::DeviceStrip(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("geraetestatus"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(16);
    for (const Devices::Kind kind : Kinds) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(labelName(kind)));
        m_labels[int(kind)] = label;
        row->addWidget(label);
    }
    row->addStretch(1);
    // A change of language reaches the strip at the next turn; nothing else changes unseen.
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &DeviceStrip::refresh);
    m_timer->start();
    refresh();
}

void DeviceStrip::setWatch(const DeviceWatch* watch) {
    m_watch = watch;
    if (watch)
        connect(watch, &DeviceWatch::changed, this, &DeviceStrip::refresh);
    refresh();
}

void DeviceStrip::refresh() {
    static const char* const names[] = {"relais", "waage", "schloss", "scanner", "dosierpumpe"};
    for (const Devices::Kind kind : Kinds) {
        const DeviceWatch::Health h = m_watch ? m_watch->health(kind) : DeviceWatch::Health{};
        QString state;
        QString colour;
        switch (h.state) {
        case DeviceWatch::State::Connected:
            state = text("verbunden");
            colour = QStringLiteral("#1b7a2f");
            break;
        case DeviceWatch::State::Lost:
            state = text("getrennt").arg(h.lostSince.toString(QStringLiteral("HH:mm:ss")));
            colour = QStringLiteral("#b00020");
            break;
        case DeviceWatch::State::NotConfigured:
            state = text("nichtkonfiguriert");
            colour = QStringLiteral("#707070");
            break;
        }
        QLabel* label = m_labels[int(kind)];
        const QString shown = text(names[int(kind)]) + QStringLiteral(": ") + state;
        if (label->text() != shown)
            label->setText(shown);
        const QString style = QStringLiteral("color: %1;").arg(colour);
        if (label->styleSheet() != style)
            label->setStyleSheet(style);
        if (h.state == DeviceWatch::State::Connected && h.lastAnswer.isValid())
            label->setToolTip(text("letzteantwort").arg(h.lastAnswer.toString(QStringLiteral("HH:mm:ss"))));
    }
}

} // namespace kvt
