/*
 * Gives a test a working station: a folder whose database is copied from a template and opened as
 * the main connection, plus a small text catalogue. The constructor points process-wide settings
 * at this folder and the destructor clears the paths again, so two stations must not be alive at
 * once. Tests insert deliveries with addDelivery, pass db() to the code under test and read the
 * resulting log with logLines.
 */
#pragma once

#include "TestSupport.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "texts/Catalogue.h"
#include "texts/CatalogueSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTimer>

namespace kvt::test {

// A station folder with a working database opened as the main connection and a small catalogue
// holding the texts the reception windows ask for.
class ReceptionStation {
public:
    explicit ReceptionStation(const QList<CatalogueRow>& texts = {}) {
        // Copy and folder settings come before openMain, which takes no path and so depends on
        // them.
        QFile::copy(m_folder.path("kvt420.neu"), m_folder.path("kvt420.mdb"));
        setProgramFolder(m_folder.path());
        Connections::instance().setProgramFolder(m_folder.path());
        Connections::instance().openMain();
        // Lets writeCatalogue start without an old file; remove merely returns false if there is
        // none.
        QFile::remove(m_folder.path("texte.mdb"));
        writeCatalogue(m_folder.path("texte.mdb"), texts, 1);
        catalogue::setPath(m_folder.path("texte.mdb"));
        catalogue::setLanguage(1);
    }
    // Connections close here because m_folder, as a member, is destroyed after this body.
    ~ReceptionStation() {
        Connections::instance().closeAll();
        catalogue::setPath(QString());
        setProgramFolder(QString());
    }
    Database& db() { return Connections::instance().main(); }
    QString path(const QString& name) const { return m_folder.path(name); }

    // One delivery row; returns its LNummer.
    qint64 addDelivery(qint64 nummer, const QString& datum, const QString& zeit = QStringLiteral("080000"),
                       qint64 gewicht = 1000, qint64 adresse = 1, int aktiv = 1) {
        // Begin and end get the same date and time, and adresse fills both address columns and the
        // name: 2 gives "Hof 2".
        Statement st = db().prepare(QStringLiteral(
            "INSERT INTO \"Übernahmen\" (\"Nummer\", \"Status\", \"Aktiv\", \"DatumBeginn\", \"ZeitBeginn\", "
            "\"DatumEnde\", \"ZeitEnde\", \"Gewicht\", \"Adresse\", \"AdresseNummer\", "
            "\"AdresseBezeichnung\", "
            "\"ProbeNummer\", \"IDWaage\") VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', 0)"));
        st.bind(1, nummer).bind(2, aktiv).bind(3, datum).bind(4, zeit).bind(5, datum).bind(6, zeit);
        st.bind(7, gewicht).bind(8, adresse).bind(9, adresse).bind(10, QStringLiteral("Hof %1").arg(adresse));
        st.exec();
        return db().lastInsertId();
    }

    // Text and user of every event-log line, in order.
    QStringList logLines(bool withUser = false) const {
        // A separate read-only connection, opened anew on each call.
        Database log = Database::open(m_folder.path("kvt420.dat"), Database::Mode::ReadOnly,
                                      QByteArray("5841Tomex3302894Lqp"));
        Statement st =
            log.prepare(QStringLiteral("SELECT \"Text\", \"Benutzer\" FROM \"Protokoll\" ORDER BY rowid"));
        QStringList lines;
        while (st.step())
            lines << (withUser ? st.text(1) + QStringLiteral(": ") + st.text(0) : st.text(0));
        return lines;
    }

private:
    StationFolder m_folder;
};

// The German text takes the first of five language slots; the other four stay null.
inline CatalogueRow text(const char* form, const char* control, const char* property, const char* german) {
    return CatalogueRow{QString::fromUtf8(form),
                        QString::fromUtf8(control),
                        QString::fromUtf8(property),
                        {QString::fromUtf8(german), QString(), QString(), QString(), QString()},
                        0};
}

} // namespace kvt::test
