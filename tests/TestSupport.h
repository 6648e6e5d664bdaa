#pragma once

#include "core/ProgramEnd.h"
#include "database/Database.h"
#include "log/ProgramEndSteps.h"
#include "texts/Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

namespace kvt::test {

// The build's program folder with the generated templates and catalogue.
inline QString shippedDir() {
    return qEnvironmentVariable("KVT_PROGRAM_DIR");
}

// A fresh station folder with the shipped kvt420.neu, kvt420.dat and texte.mdb. The program's end
// gets its log line and closes the connections, as after a real start.
class StationFolder {
public:
    StationFolder() {
        installProgramEndSteps();
        for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
            QFile::copy(QDir(shippedDir()).filePath(QString::fromLatin1(name)),
                        path(QString::fromLatin1(name)));
    }
    QString path() const { return m_dir.path(); }
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The texts of the station's event log in the order written; empty when the log cannot be read.
inline QStringList logTexts(const QString& folder) {
    try {
        Database db = Database::open(QDir(folder).filePath(QStringLiteral("kvt420.dat")),
                                     Database::Mode::ReadOnly, QByteArray("5841Tomex3302894Lqp"));
        Statement st = db.prepare(QStringLiteral("SELECT \"Text\" FROM \"Protokoll\" ORDER BY rowid"));
        QStringList texts;
        while (st.step())
            texts << st.text(0);
        return texts;
    } catch (const DbError&) {
        return {};
    }
}

// Starts the real program for the station folder under the offscreen platform. A folder without a
// language gets German first, so that no language window waits for an answer.
inline bool startProgram(QProcess& program, const QString& folder, const QStringList& arguments = {}) {
    if (!readLanguageFile(folder))
        writeLanguageFile(folder, 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KVT420_HOME"), folder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QDir(shippedDir()).filePath(QStringLiteral("KVT420")), arguments);
    return program.waitForStarted();
}

// The program end leaves every event loop, later modal windows included; a short run of the
// application's own loop clears that, so that the next test can open windows again.
inline void leaveProgramEnd() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    programend::reset();
}

} // namespace kvt::test
