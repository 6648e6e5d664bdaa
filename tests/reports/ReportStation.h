/*
 * Builds a complete station for one test: the constructor fills a folder with a fresh database and
 * the report projects, then points the process-wide connections, catalogue and clock at it, and
 * the destructor lets go of them. Because that state is shared by the process, one station lives
 * at a time, declared before the window it serves so that the window goes first. The free helpers
 * read a PDF back as text, bind filter values, redirect the user settings and close a modal
 * dialog.
 */
#pragma once

// A new station with the shipped report projects, the message and clock seams in place, for the tests
// of the report windows.
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Schema.h"
#include "reports/OutputChoice.h"
#include "reports/ReportBinding.h"
#include "reports/engine/GuiServices.h"
#include "support/FakeClock.h"
#include "support/ScriptedResponder.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace kvt::test {

// Runs pdftotext, whose "-" sends the text to standard output; -layout keeps the cells of a
// printed row on one line. If the tool cannot start, the result is empty.
inline QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every value of a filter bound in its order.
inline void bindFilter(Statement& st, const QVariantList& params) {
    int i = 1;
    for (const QVariant& p : params) {
        // Integers stay integers; any other type, a double included, is bound as text.
        if (p.typeId() == QMetaType::LongLong || p.typeId() == QMetaType::Int)
            st.bind(i++, qint64(p.toLongLong()));
        else
            st.bind(i++, p.toString());
    }
}

// The per-user store in a folder of its own for the whole test run.
inline void isolateUserStore() {
    // Static, because the variable below holds just the path: a local folder would be deleted on
    // return.
    static QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
}

// Answers the next modal window with reject (a dialog the window opens and waits on).
inline void rejectNextModal() {
    // Call it before the blocking call: the timer fires in the event loop of the modal window.
    // With no modal dialog at that moment it does nothing.
    QTimer::singleShot(0, qApp, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
    });
}

class ReportStation {
public:
    ReportStation() {
        QFile::copy(folder.path(QStringLiteral("kvt420.neu")), folder.path(QStringLiteral("kvt420.mdb")));
        // QFile::copy takes the permissions along, so a write-protected template would give a
        // database that cannot be written.
        QFile(folder.path(QStringLiteral("kvt420.mdb")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // QFile::copy creates no folders, so the target has to exist first.
        QDir(folder.path()).mkpath(QStringLiteral("Reporte"));
        const QDir shipped(QDir(shippedDir()).filePath(QStringLiteral("Reporte")));
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), reportPath(name));
        kvt::setProgramFolder(folder.path());
        Connections::instance().setProgramFolder(folder.path());
        Connections::instance().openMain();
        catalogue::setPath(folder.path(QStringLiteral("texte.mdb")));
        catalogue::setLanguage(1);
        Clock::setInstance(&clock);
        reports::setPrinterPresent(true);
        report::GuiServices::setOpenExportResults(false);
        // The name and address lines that the tests look for in the PDFs.
        db().exec(QStringLiteral("UPDATE \"Einstellungen\" SET \"Name\" = 'Milchhof Berger', "
                                 "\"Anschrift1\" = 'Talstraße 4', \"Anschrift2\" = '83646 Bad Tölz'"));
    }
    // Runs before the members are destroyed, so the database is closed while its folder exists and
    // the clock pointer is cleared while the clock does.
    ~ReportStation() {
        Connections::instance().closeAll();
        Clock::setInstance(nullptr);
        reports::setPrinterPresent(std::nullopt);
    }
    Database& db() { return Connections::instance().main(); }

    // A supplier; returns its LNummer.
    qint64 supplier(qint64 nummer, const QString& name, int aktiv = 1, const QString& anschrift2 = {},
                    const QString& code = {}) {
        // Number 17 gets EVS17 and GEN17, which the summary tests look for.
        Statement st = db().prepare(QStringLiteral(
            "INSERT INTO \"Adressen\"(\"Nummer\",\"Name\",\"Anschrift1\",\"Anschrift2\",\"Code\",\"Aktiv\","
            "\"Status\",\"Kontingent\",\"Kontingentmonat\",\"EVSNummer\",\"GENNummer\") "
            "VALUES (?,?,'Hof 1',?,?,?,0,120000,0,?,?)"));
        st.bind(1, nummer).bind(2, name).bind(3, anschrift2).bind(4, code).bind(5, aktiv);
        st.bind(6, QStringLiteral("EVS%1").arg(nummer)).bind(7, QStringLiteral("GEN%1").arg(nummer));
        st.exec();
        return db().lastInsertId();
    }
    // The LNummer of the row with number 0, or 0 if there is none.
    qint64 placeholder() {
        Statement st =
            db().prepare(QStringLiteral("SELECT \"LNummer\" FROM \"Adressen\" WHERE \"Nummer\" = 0"));
        return st.step() ? st.int64(0) : 0;
    }
    // A delivery of a supplier (its number and name copied as the station does) begun at date/time.
    void delivery(qint64 lnummer, const QString& datum, const QString& zeit, double kg, int nummer = 0) {
        Statement s = db().prepare(
            QStringLiteral("SELECT \"Nummer\", \"Name\" FROM \"Adressen\" WHERE \"LNummer\" = ?"));
        s.bind(1, lnummer);
        s.step();
        Statement st = db().prepare(QStringLiteral(
            "INSERT INTO \"Übernahmen\"(\"Nummer\",\"DatumBeginn\",\"ZeitBeginn\",\"DatumEnde\",\"ZeitEnde\","
            "\"GewichtBeginn\",\"GewichtEnde\",\"Gewicht\",\"Adresse\",\"AdresseNummer\","
            "\"AdresseBezeichnung\","
            "\"ProbeNummer\") VALUES (?,?,?,?,?,0,?,?,?,?,?,?)"));
        // Begin and end share one moment, and with a begin weight of 0 the end weight equals the
        // delivered weight.
        st.bind(1, nummer).bind(2, datum).bind(3, zeit).bind(4, datum).bind(5, zeit);
        st.bind(6, kg).bind(7, kg).bind(8, lnummer).bind(9, s.int64(0)).bind(10, s.text(1));
        st.bind(11, QStringLiteral("P%1").arg(nummer));
        st.exec();
    }
    QString reportPath(const QString& name) const {
        return QDir(folder.path(QStringLiteral("Reporte"))).filePath(name);
    }
    QString exportPath(const QString& name) const {
        return QDir(folder.path(QStringLiteral("Exporte"))).filePath(name);
    }
    // Sorted by name, and empty while the folder does not exist.
    QStringList exports() const {
        return QDir(folder.path(QStringLiteral("Exporte"))).entryList(QDir::Files);
    }

    StationFolder folder;
    FakeClock clock;
    ScriptedResponder messages;
};

} // namespace kvt::test
