/*
 * Holds the main connection and the list of registered sources, and moves them together between
 * the working database and the template beside it. datenbankschliessen() points them at the
 * template, which leaves the working file free; datenbankoeffnen() brings them back, then clears
 * the released flag and emits the signal.
 */
#include "database/Connections.h"

#include "core/ProgramFolder.h"
#include "database/SideStorage.h"

#include <QDir>

namespace kvt {

Connections& Connections::instance() {
    static Connections c;
    return c;
}

void Connections::setProgramFolder(const QString& folder) {
    m_folder = folder;
}

QString Connections::mainPath() const {
    return stationFile(m_folder, QStringLiteral("kvt420.mdb"));
}

QString Connections::templatePath() const {
    return stationFile(m_folder, QStringLiteral("kvt420.neu"));
}

Database& Connections::main() {
    return m_main;
}

void Connections::openMain() {
    m_main = Database::open(mainPath(), Database::Mode::ReadWrite);
    prepareSideStorage();
    m_released = false;
}

void Connections::prepareSideStorage() {
    // A file that holds no station (a foreign or damaged one) is never changed.
    if (m_main.tableExists(QStringLiteral("Einstellungen")))
        sidestorage::prepare(m_main);
}

void Connections::closeAll() {
    m_main.close();
    for (DataSource* s : std::as_const(m_sources))
        s->release(templatePath());
}

void Connections::registerSource(DataSource* source) {
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void Connections::unregisterSource(DataSource* source) {
    m_sources.removeAll(source);
}

void Connections::datenbankschliessen() {
    m_main.close();
    for (DataSource* s : std::as_const(m_sources))
        s->release(templatePath());
    // Set before the template is opened: if that throws, the main connection stays closed, but the
    // flag already says the working file was let go.
    m_released = true;
    m_main = Database::open(templatePath(), Database::Mode::ReadOnly);
}

void Connections::datenbankoeffnen() {
    // The new connection is complete before the assignment closes the old one, so a throw here
    // leaves the template connection and the flag as they were.
    m_main = Database::open(mainPath(), Database::Mode::ReadWrite);
    prepareSideStorage();
    for (DataSource* s : std::as_const(m_sources))
        s->reopen(mainPath());
    m_released = false;
    emit reopened();
}

} // namespace kvt
