#pragma once

#include "core/MessageTitles.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace kvt::backup {

// The files the station keeps beside its database (the weight traces) travel with it into a backup
// folder and back from one; split disk sets carry the database only.

// After the database was copied into `folder`: each side file, written whole beside its name and
// then put in place. nullopt when done, else the message of the failed copy.
std::optional<Notice> sideFilesInto(const QString& programFolder, const QString& folder);

// The side files of the program folder and the names of their scheduled copies in `folder`
// ("kvt420.trc Sicherung 2 vom 20240603 120000" for the slot's suffix " Sicherung 2 vom ...").
QList<std::pair<QString, QString>> scheduledSideCopies(const QString& programFolder, const QString& folder,
                                                       const QString& suffix);

// Restore from a folder: the side files that lie beside `sourceDatabase` are copied into the program
// folder under their restore names (kvt420.trcr); an empty `sourceDatabase` (disks) stages none.
// Throws FileError; what was copied is removed then.
void stageSideFiles(const QString& sourceDatabase, const QString& programFolder);
// After the restored database was put in place: the staged side files follow it. A side file the
// backup did not carry is set aside (kvt420.trc.alt), so that the restored database never meets
// another database's traces; the next opening creates it empty. Throws FileError.
void placeSideFiles(const QString& programFolder);

} // namespace kvt::backup
