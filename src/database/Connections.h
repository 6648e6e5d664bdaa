#pragma once

#include "database/Database.h"

#include <QList>
#include <QObject>

namespace kvt {

// A connection to the working database held somewhere in the program (a window's own data source).
class DataSource {
public:
    virtual ~DataSource() = default;
    // Lets go of kvt420.mdb by pointing at the read-only template.
    virtual void release(const QString& templatePath) = 0;
    virtual void reopen(const QString& mainPath) = 0;
};

// Every open connection to kvt420.mdb is known here, so that the file can be released before it is
// copied, compacted, replaced or changed in structure.
class Connections : public QObject {
    Q_OBJECT
public:
    static Connections& instance();

    void setProgramFolder(const QString& folder);
    QString mainPath() const;
    QString templatePath() const;

    // The main window's connection; open after openMain() and between the release calls.
    Database& main();
    // Opens kvt420.mdb for the main connection. Throws DbError.
    void openMain();
    void closeAll();
    bool isReleased() const { return m_released; }

    void registerSource(DataSource* source);
    void unregisterSource(DataSource* source);

    // Points every connection at kvt420.neu. Throws DbError when the template cannot be opened.
    void datenbankschliessen();
    // Points every connection back at kvt420.mdb and tells the displays to refresh. Throws DbError.
    void datenbankoeffnen();

signals:
    void reopened();

private:
    void prepareSideStorage();

    QString m_folder;
    Database m_main;
    QList<DataSource*> m_sources;
    bool m_released = false;
};

} // namespace kvt
