#pragma once

#include "reports/engine/Project.h"

#include <QObject>
#include <QString>

namespace kvt::report {

// The project being designed and its file. Every change goes through setProject (the undo steps);
// views refresh on changed().
class DesignDocument : public QObject {
    Q_OBJECT
public:
    DesignDocument(Project project, QString path, QObject* parent = nullptr);

    const Project& project() const { return m_project; }
    void setProject(const Project& project);
    QString path() const { return m_path; }
    // The project name as the windows list it: the file name without its extension.
    QString name() const;
    // Writes the project to `path` (a temporary file renamed into place) and makes it the document's
    // file; false with the reason.
    bool saveAs(const QString& path, QString* error);

signals:
    void changed();

private:
    Project m_project;
    QString m_path;
};

} // namespace kvt::report
