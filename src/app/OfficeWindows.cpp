/*
 * Wires the main window's office buttons, the delivery list's callbacks and the backup schedule
 * together in one pass from attachOfficeWindows(). The settings and master-data handlers build a
 * fresh window on the stack for each click and block in exec(). The delivery editor, deletion
 * trail and trace view are instead installed as callbacks on the reception's DeliveryDisplay. The
 * handlers share the process-wide station() state and the one Reception that attachReception()
 * finds or creates. References they capture stay valid because haupt is the connection context or
 * the parent of the captured object.
 */
#include "app/OfficeWindows.h"

#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "backup/RSichern.h"
#include "backup/ScheduledBackup.h"
#include "backup/Sichern.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "deliveries/DeliveryNavigator.h"
#include "deliveries/DeliveryRecord.h"
#include "deliveries/Uebernahme.h"
#include "deliveries/Verlauf.h"
#include "devices/Devices.h"
#include "devices/KeyReader.h"
#include "masterdata/KeySource.h"
#include "masterdata/Stamm.h"
#include "reception/DeliveryDisplay.h"
#include "reception/DeviceWatch.h"
#include "reception/Reception.h"
#include "reception/StationContext.h"
#include "reception/Vorgang.h"
#include "reports/ReportWindows.h"
#include "reports/engine/GuiServices.h"
#include "settings/FrmEinst.h"
#include "texts/Catalogue.h"

#include <QPushButton>
#include <QTimer>

namespace kvt {

namespace {

// The station's key reader for the master-data window: while it reads, the main window's key
// polling steps aside (the station context's master-data-open state).
class StationKeySource : public masterdata::KeySource {
public:
    explicit StationKeySource(KeyReader& reader) : m_reader(reader) {}
    // The buffer is cleared only when reading starts, so that input from before that moment is not
    // taken for a key held up now.
    void setCaptureActive(bool active) override {
        station().masterDataOpen = active;
        if (active)
            m_reader.clearBuffer();
    }
    masterdata::KeyEvent read() override {
        using Kind = masterdata::KeyEvent::Kind;
        // Each call takes at most one message; only an insertion carries a code, a removal leaves
        // it empty.
        switch (m_reader.readMessage()) {
        case KeyReader::Message::KeyInserted:
            return {Kind::Inserted, m_reader.lastCode()};
        case KeyReader::Message::KeyRemoved:
            return {Kind::Removed, {}};
        case KeyReader::Message::None:
            break;
        }
        return {};
    }

private:
    // Not owned; the reader must outlive this object.
    KeyReader& m_reader;
};

// "<<" and ">>" of the delivery editor walk the main window's list and move its current row along.
class ListNavigator : public DeliveryNavigator {
public:
    explicit ListNavigator(DeliveryDisplay& display) : m_display(display) {}
    std::optional<qint64> previous(qint64 current) override { return step(current, -1); }
    std::optional<qint64> next(qint64 current) override { return step(current, +1); }

private:
    // Finds the row of the current delivery, moves one row and returns that row's number. The walk
    // does not wrap: with 3 rows, row 2 and direction +1 give target 3, which equals rowCount(),
    // so the result is empty; row 0 and direction -1 give -1, likewise empty.
    std::optional<qint64> step(qint64 current, int direction) {
        const DeliveryListModel& model = *m_display.model();
        // The main window stands on the delivery being edited; only a list changed meanwhile is searched.
        const int row = model.rowOf(current, m_display.currentRow());
        if (row < 0)
            return std::nullopt;
        const int target = row + direction;
        if (target < 0 || target >= model.rowCount())
            return std::nullopt;
        const qint64 lnummer = model.lnummerAt(target);
        // Moving the main window along keeps currentRow() a good starting hint for rowOf() at the
        // next step.
        m_display.standOnDelivery(lnummer, target);
        return lnummer;
    }
    DeliveryDisplay& m_display;
};

void attachSettings(Haupt& haupt) {
    QPushButton* button = haupt.view().cmdeinstellungen;
    button->setEnabled(true);
    QObject::connect(button, &QPushButton::clicked, &haupt, [&haupt] {
        FrmEinst window(&haupt, &haupt);
        // Finds the existing reception or creates it; the watch belongs to it and so outlives this
        // modal window.
        const DeviceWatch& watch = attachReception(haupt).watch();
        // Maps the device name back to its kind by trying each one in turn; an unmatched name
        // yields a null QDateTime.
        window.showLastAnswers([&watch](const QString& device) {
            for (const Devices::Kind kind : DeviceWatch::Kinds)
                if (DeviceWatch::deviceKey(kind) == device)
                    return watch.health(kind).lastAnswer;
            return QDateTime();
        });
        window.exec();
    });
}

void attachMasterData(Haupt& haupt) {
    QPushButton* button = haupt.view().cmdstammdaten;
    button->setEnabled(true);
    QObject::connect(button, &QPushButton::clicked, &haupt, [&haupt] {
        // Without a key reader the window has no "Einlesen" source.
        std::unique_ptr<StationKeySource> keys;
        // Both conditions must hold: a reader is configured, and the program was not started
        // without devices.
        if (station().config.schloss > 0 && !station().withoutDevices)
            keys = std::make_unique<StationKeySource>(devices().keyReader());
        // Declared after keys and therefore destroyed before it, so the raw pointer stays valid
        // for the window's whole life.
        Stamm window(&haupt, keys.get());
        // The evaluation gets the master-data window as its parent, not the main window behind it.
        window.setEvaluation([&window] { ausLieferanten(&window); });
        window.exec();
    });
}

void attachReportWindows(Haupt& haupt) {
    const HauptView& view = haupt.view();
    view.cmdliste->setEnabled(true);
    view.cmdbarcode->setEnabled(true);
    QObject::connect(view.cmdliste, &QPushButton::clicked, &haupt, [&haupt] { ausJournal(&haupt); });
    QObject::connect(view.cmdbarcode, &QPushButton::clicked, &haupt, [&haupt] { ausdruckBarcode(&haupt); });
}

void attachDeliveryEditor(Haupt& haupt) {
    DeliveryDisplay& display = attachReception(haupt).display();
    // The navigator lives only for the editDelivery() call, which must not keep the pointer. The
    // returned number is stored before refresh(), so the refresh already finds the new value.
    display.setEditorOpener([&display](QWidget* parent, EditMode mode, const QString& caption) {
        ListNavigator navigator(display);
        const qint32 shown = editDelivery(parent, mode, display.currentLNummer(),
                                          display.rememberedDelivery(), caption, &navigator);
        display.setRememberedDelivery(shown);
        display.refresh();
    });
    // A missing row and a database error both end in an empty list; no DbError reaches the
    // display.
    display.setDeletionTrail([](qint64 lnummer) {
        try {
            if (const auto row = delivery::read(Connections::instance().main(), lnummer))
                return delivery::deletionTrail(*row, catalogue::locale());
        } catch (const DbError&) {
        }
        return QStringList();
    });
    display.setTraceOpener([](QWidget* parent, qint64 lnummer) { verlaufzeigen(parent, lnummer); });
}

void attachBackup(Haupt& haupt) {
    const HauptView& view = haupt.view();
    view.cmdsichern->setEnabled(true);
    view.cmdruecksichern->setEnabled(true);
    QObject::connect(view.cmdsichern, &QPushButton::clicked, &haupt, [&haupt] { sichern(&haupt); });
    QObject::connect(view.cmdruecksichern, &QPushButton::clicked, &haupt, [&haupt] { rsichern(&haupt); });
    // The five daily slots ride on the clock timer; the object lives as long as the window.
    auto* holder = new QObject(&haupt);
    // Once this function returns, the timer lambda is the sole owner of the schedule, which is
    // released with the connection when holder is destroyed.
    auto schedule = std::make_shared<backup::ScheduledBackups>(programFolder());
    Vorgang& process = attachReception(haupt).process();
    QObject::connect(view.timerzeit, &QTimer::timeout, holder, [&haupt, &process, schedule] {
        // Time, mode and process status are read afresh at each tick, so a change of mode counts
        // from the next one.
        schedule->tick(Clock::instance().now(), haupt.layoutMode() == OperatingMode::Automatic,
                       process.statusNumber(), station().config);
    });
}

} // namespace

// Call once per window: a second call would add a second set of connections, and one click would
// then run its handler twice.
void attachOfficeWindows(Haupt& haupt) {
    report::reportServices().setOwner(&haupt);
    attachSettings(haupt);
    attachMasterData(haupt);
    attachDeliveryEditor(haupt);
    attachReportWindows(haupt);
    attachBackup(haupt);
}

} // namespace kvt
