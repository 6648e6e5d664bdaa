/*
 * Holds the designed project with its file path and signals changed() whenever the project is
 * replaced.
 */
#include "reports/designer/DesignDocument.h"

#include <QFileInfo>

namespace kvt::report {

DesignDocument::DesignDocument(Project project, QString path, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_path(std::move(path)) {}

void DesignDocument::setProject(const Project& project) {
    m_project = project;
    emit changed();
}

QString DesignDocument::name() const {
    const QString file = QFileInfo(m_path).fileName();
    // Drops four characters, a dot and three letters: "abc.xyz" gives "abc".
    return file.size() > 4 ? file.left(file.size() - 4) : file;
}

bool DesignDocument::saveAs(const QString& path, QString* error) {
    if (!projectfile::write(path, m_project, error))
        return false;
    // Reached only after a successful write, so a failed save keeps the old path.
    m_path = path;
    return true;
}

} // namespace kvt::report
