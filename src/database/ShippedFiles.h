#pragma once

#include <QString>
#include <QStringList>

namespace kvt {

// True when the file starts like a Jet (Access) database.
bool isJetFile(const QString& path);

struct InstallResult {
    QStringList actions;   // what was copied or replaced
    QStringList keptAside; // names of the replaced files as kept beside the new ones
    QString error;         // empty on success
};

// Brings the shipped files of `shippedDir` into the station folder before anything is opened:
// texte.mdb and report projects when missing; texte.mdb or kvt420.neu replaced when older than the
// shipped ones or not of our format (the old one kept aside); kvt420.neu and kvt420.dat only for a
// new station. Report projects: copied when missing, replaced when the station's copy is a version
// shipped before (listed in Reporte/shipped.sha256; the old one kept as .alt); a project a user
// changed is never overwritten.
InstallResult installShippedFiles(const QString& shippedDir, const QString& stationDir);

// Copies a file through a temporary file beside the target and a rename, so the target is either
// the old or the complete new file. Returns an error text, empty on success.
QString copyFileAtomically(const QString& source, const QString& target);

} // namespace kvt
