#include "app/StartSequence.h"

#include "app/CentralStart.h"
#include "app/DeviceStart.h"
#include "app/FrmStart.h"
#include "app/Haupt.h"
#include "app/OfficeWindows.h"
#include "app/ReceptionStart.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/ShippedFiles.h"
#include "database/Takeover.h"
#include "database/Upgrade.h"
#include "forwarding/CentralSettings.h"
#include "log/EventLog.h"
#include "log/LogTakeover.h"
#include "log/ProgramEndSteps.h"
#include "reception/DeliveryList.h"
#include "reception/StationContext.h"
#include "reception/StatusNames.h"
#include "reception/UnfinishedDelivery.h"
#include "texts/Catalogue.h"
#include "texts/Language.h"
#include "texts/Spracheneu.h"
#include "texts/WindowTexts.h"
#include "traces/TraceStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <cstdio>

namespace kvt {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString errorText(const DbError& e) {
    return QString::number(e.code()) + QLatin1Char(' ') + e.message().trimmed();
}

// A start that may not touch the station folder says why on the screen and in the service's journal.
void refuse(MessageIcon icon, Title title, const QString& text) {
    std::fprintf(stderr, "KVT420: %s\n", text.simplified().toUtf8().constData());
    Messages::show(icon, meldungstitel(title), text);
}

// Taken before any file of the folder is opened: a second program ends without touching the
// database, the log or the ports of the first. The fixed German words: no catalogue is read yet.
bool takeStation(InstanceLock& lock, const QString& folder) {
    switch (lock.take(folder)) {
    case InstanceLock::Result::Taken:
        return true;
    case InstanceLock::Result::HeldByAnother:
        refuse(MessageIcon::Information, Title::Information,
               QStringLiteral("KVT420 läuft bereits für den Stationsordner ") + native(folder) +
                   QStringLiteral(
                       ".\n\nEin zweites Programm auf denselben Daten und Geräten wird nicht gestartet."));
        return false;
    case InstanceLock::Result::Failed:
        refuse(MessageIcon::Error, Title::Bedienungsfehler,
               QStringLiteral("Die Sperrdatei ") + native(QDir(folder).filePath(InstanceLock::fileName())) +
                   QStringLiteral(" kann nicht angelegt werden: ") + lock.error() + QLatin1Char('.'));
        return false;
    }
    return false;
}

} // namespace

bool StartSequence::fail(const QString& text) {
    Messages::error(meldungstitel(Title::Bedienungsfehler), text);
    programmende();
    return false;
}

bool StartSequence::splash(FrmStart& frmstart) {
    installProgramEndSteps();
    const QString folder = programFolder();
    Connections::instance().setProgramFolder(folder);
    frmstart.show();
    QApplication::processEvents();

    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !info.isWritable()) {
        // No message titles or catalogue without a readable folder (the catalogue lies in it): the
        // fixed German words.
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        QStringLiteral("Auf den Programmordner kann nicht zugegriffen werden: ") +
                            native(folder) + QLatin1Char('.'));
        return false;
    }
    if (!takeStation(m_lock, folder))
        return false;
    const InstallResult installed = installShippedFiles(shippedFolder(), folder);
    if (!installed.error.isEmpty()) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), installed.error);
        return false;
    }
    const TakeoverResult takeover =
        takeOverJetFiles(folder, shippedFolder(), ::kvt::takeover::logTakeover(folder));
    for (const Notice& n : takeover.notices)
        showNotice(n);
    if (takeover.endProgram)
        return false;
    for (const QString& aside : installed.keptAside)
        m_pendingLogLines << QStringLiteral("    Datei ersetzt, die bisherige bleibt als ") + aside;
    m_pendingLogLines << takeover.logLines;

    for (const QString& name : {QStringLiteral("kvt420.neu"), QStringLiteral("kvt420.dat")}) {
        if (!dateivorhanden(folder, name)) {
            Messages::error(meldungstitel(Title::Bedienungsfehler),
                            QLatin1Char('\'') + name + QStringLiteral("' ") +
                                catalogueText(QString(), QString(), QString()));
            programmende();
            return false;
        }
    }
    return true;
}

bool StartSequence::chooseLanguage() {
    // A file without a usable number counts as missing: the operator chooses again.
    const std::optional<int> stored = readLanguageFile(programFolder());
    const int language = stored ? *stored : spracheneu();
    // A shutdown while the language window was open chose nothing: no language is stored.
    if (programend::ended())
        return false;
    // Titles, Qt's own words and numbers follow the language before the first message can appear.
    applyLanguage(language);
    return spracheschreiben();
}

bool StartSequence::load(Haupt& haupt) {
    const QString folder = programFolder();
    StationContext& st = station();
    st.withoutDevices = startWithoutDevices(m_arguments);

    // 1. The first log line; a log that cannot be written stops the start.
    try {
        protokollieren(QStringLiteral("Programmstart ----------"));
        for (const QString& line : std::as_const(m_pendingLogLines))
            protokollieren(line);
        reportUnfinishedDelivery(folder);
    } catch (const DbError& e) {
        return fail(native(QDir(folder).filePath(EventLog::fileName())) + QStringLiteral("\n\n") +
                    errorText(e));
    }
    // 2.
    haupt.setWindowState(haupt.windowState() | Qt::WindowMaximized);
    const auto central = forwarding::CentralSettings::read(folder);
    prepareForwarding(central);
    // 3. A new station starts from the template.
    Connections& connections = Connections::instance();
    if (!QFile::exists(connections.mainPath())) {
        const QString err = copyFileAtomically(connections.templatePath(), connections.mainPath());
        if (!err.isEmpty())
            return fail(native(connections.mainPath()) + QStringLiteral("\n\n") + err);
    } else if (isJetFile(connections.mainPath())) {
        return fail(native(connections.mainPath()) + QStringLiteral("\n\n") +
                    QStringLiteral("Die Datenbank ist im alten Format und konnte nicht übernommen werden."));
    }
    // 4.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const UpgradeResult upgrade = versionkontrolle(folder);
    QApplication::restoreOverrideCursor();
    for (const Notice& n : upgrade.notices)
        showNotice(n, &haupt);
    if (upgrade.endProgram) {
        programmende();
        return false;
    }
    // 5. A damaged or foreign file ends the start; it is never replaced by a new one. The weight
    // traces' file is attached with it.
    traces::registerStorage();
    try {
        registerDeliveryListStorage();
        connections.openMain();
        if (!connections.main().tableExists(QStringLiteral("Einstellungen")))
            throw DbError(
                1, QStringLiteral("Die Datei enthält keine Stationsdaten (Tabelle Einstellungen fehlt)"));
    } catch (const DbError& e) {
        return fail(native(connections.mainPath()) + QStringLiteral("\n\n") + errorText(e));
    }
    // 6. and 7.
    if (!chooseLanguage())
        return false;
    try {
        fenstertexte(&haupt);
    } catch (const DbError& e) {
        return fail(native(catalogue::path()) + QStringLiteral("\n\n") + errorText(e));
    }
    // 8.
    if (const auto err = einstellungenladen(connections.main(), st.config))
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        fehlertextlesen(QStringLiteral("global"), QStringLiteral("einstellungenladen"),
                                        QStringLiteral("fehler"), err->code(), err->message()),
                        &haupt);
    haupt.setWindowTitle(programCaption());
    haupt.setProcessInterval(st.config.Wartezeitgrundtakt);
    // 9. to 11.
    statusbezeichnungen();
    haupt.fillFilterLists();
    // 13. to 17. Their messages wait for the operator; an end meanwhile ends the start too.
    startDevices(haupt, st.withoutDevices);
    if (programend::ended())
        return false;
    // 12. and 18.
    startReception(haupt, st.withoutDevices);
    if (programend::ended())
        return false;
    // 19. Selecting the option writes the value again.
    const bool active = st.config.Probenahmeaktiv == 1;
    (active ? haupt.view().optaktiv : haupt.view().optinaktiv)->setChecked(true);
    try {
        storeProbenahmeaktiv(connections.main(), active ? 1 : 0);
    } catch (const DbError&) {
    }
    attachOfficeWindows(haupt);
    startForwarding(haupt, central);
    haupt.tickClock();
    return true;
}

} // namespace kvt
