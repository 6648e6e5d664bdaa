/*
 * Builds a complete station for one test: the constructor creates the working database, points the
 * program's global state at it and inserts the suppliers, and the destructor undoes the global
 * part. Since the folder, connections, catalogue and clock are set process-wide, only one station
 * should exist at a time. Tests put rows in with the add methods, run the code under test on db(),
 * then read the result back as plain column text. Both add methods return the database key, which
 * is not the visible Nummer.
 */
#pragma once

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "support/FakeClock.h"
#include "texts/Catalogue.h"

#include <QFile>

namespace kvt::test {

// A station with the shipped catalogue, its working database as the main connection, a fake
// clock at 5 March 2024 14:07:09 and suppliers 1, 2, 5, 7 (7 inactive), 1000 beside the placeholder.
class DeliveryStation {
public:
    // The order matters: the database file has to be copied before openMain() opens it, and the
    // connection has to be open before addSupplier() can insert.
    DeliveryStation() {
        QFile::copy(m_folder.path("kvt420.neu"), m_folder.path("kvt420.mdb"));
        setProgramFolder(m_folder.path());
        Connections::instance().setProgramFolder(m_folder.path());
        Connections::instance().openMain();
        catalogue::setPath(m_folder.path("texte.mdb"));
        catalogue::setLanguage(1);
        // Only a pointer is handed over, so the clock member has to outlive this registration; the
        // destructor takes it back.
        Clock::setInstance(&clock);
        addSupplier(1, "Hof Anger", "CODE0001");
        addSupplier(2, "Hof Berger", "CODE0002");
        addSupplier(5, "Hof Eder", "CODE0005");
        addSupplier(7, "Hof Gruber", "CODE0007", 0);
        addSupplier(1000, "Großhof Tausend", "CODE1000");
    }
    // Members are destroyed after this body, so the clock pointer is cleared and the connections
    // are closed while clock and m_folder still exist.
    ~DeliveryStation() {
        Clock::setInstance(nullptr);
        Connections::instance().closeAll();
        catalogue::setPath(QString());
        setProgramFolder(QString());
    }
    Database& db() { return Connections::instance().main(); }
    QString path(const QString& name) const { return m_folder.path(name); }

    qint64 addSupplier(qint64 nummer, const QString& name, const QString& code, int aktiv = 1) {
        Statement st = db().prepare("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Anschrift1\", "
                                    "\"Anschrift2\", \"Code\", \"Aktiv\", "
                                    "\"Status\", \"Kontingent\", \"Kontingentmonat\", \"Startliefermenge\", "
                                    "\"EVSNummer\", \"GENNummer\") "
                                    "VALUES (?, ?, '', '', ?, ?, 0, 0, 0, 0, '', '')");
        st.bind(1, nummer).bind(2, name).bind(3, code).bind(4, aktiv);
        st.exec();
        return db().lastInsertId();
    }
    // Turns the visible number into the key that deliveries refer to, or -1 when no supplier has
    // that number.
    qint64 supplierKey(qint64 nummer) {
        Statement st = db().prepare("SELECT \"LNummer\" FROM \"Adressen\" WHERE \"Nummer\" = ?");
        st.bind(1, nummer);
        return st.step() ? st.int64(0) : -1;
    }

    // One delivery as the automatic reception stores it; returns its LNummer.
    qint64 addDelivery(qint64 nummer, qint64 supplierNummer = 1, qint64 gewicht = 1000,
                       const QString& probe = QString(), int aktiv = 1) {
        // The supplier columns come from the Adressen row, so supplierNummer must exist: otherwise
        // the SELECT yields nothing and no delivery is inserted. The weight is bound twice, so
        // 1000 gives 5000 at the start, 6000 at the end and 1000 net.
        Statement st = db().prepare(
            "INSERT INTO \"Übernahmen\" (\"Nummer\", \"Status\", \"Aktiv\", \"DatumBeginn\", \"ZeitBeginn\", "
            "\"DatumEnde\", \"ZeitEnde\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", \"Code\", "
            "\"Adresse\", "
            "\"AdresseNummer\", \"AdresseBezeichnung\", \"ProbeNummer\", \"IDWaage\") "
            "SELECT ?, 1, ?, '20240301', '080000', '20240301', '081500', 5000, 5000 + ?, ?, \"Code\", "
            "\"LNummer\", \"Nummer\", \"Name\", ?, 4711 FROM \"Adressen\" WHERE \"Nummer\" = ?");
        st.bind(1, nummer)
            .bind(2, aktiv)
            .bind(3, gewicht)
            .bind(4, gewicht)
            .bind(5, probe)
            .bind(6, supplierNummer);
        st.exec();
        return db().lastInsertId();
    }
    int deliveryCount() {
        Statement st = db().prepare("SELECT COUNT(*) FROM \"Übernahmen\"");
        st.step();
        return int(st.int64(0));
    }
    // A column of one delivery as text.
    QString column(qint64 lnummer, const QString& field) {
        // A column name cannot be bound as a parameter, so it is quoted into the statement text.
        Statement st = db().prepare("SELECT " + quoted(field) + " FROM \"Übernahmen\" WHERE \"LNummer\" = ?");
        st.bind(1, lnummer);
        // The marker keeps a missing row apart from a column that is empty.
        return st.step() ? st.text(0) : QStringLiteral("<no row>");
    }
    // Every later write to Übernahmen fails as a full disk would.
    void refuseWrites() {
        // ABORT undoes the failing statement but leaves an open transaction open, so the caller
        // still has to roll back. Deletes are not blocked.
        db().exec("CREATE TRIGGER \"refuse_insert\" BEFORE INSERT ON \"Übernahmen\" BEGIN "
                  "SELECT RAISE(ABORT, 'database or disk is full'); END");
        db().exec("CREATE TRIGGER \"refuse_update\" BEFORE UPDATE ON \"Übernahmen\" BEGIN "
                  "SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    QStringList logLines() const { return logTexts(m_folder.path()); }

    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};

private:
    StationFolder m_folder;
};

} // namespace kvt::test
