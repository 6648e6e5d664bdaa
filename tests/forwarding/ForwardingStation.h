#pragma once

#include "TestSupport.h"
#include "database/Database.h"
#include "database/SideStorage.h"
#include "deliveries/DeliveryRecord.h"
#include "forwarding/Outbox.h"
#include "reception/DeliveryList.h"

#include <QFile>

namespace kvt::test {

// A station folder whose kvt420.mdb carries the forwarding tables, and the station's ways of
// storing, correcting and deleting a delivery.
class ForwardingStation {
public:
    ForwardingStation() { QFile::copy(m_folder.path("kvt420.neu"), path()); }
    QString folder() const { return m_folder.path(); }
    QString path() const { return m_folder.path("kvt420.mdb"); }
    QString path(const QString& name) const { return m_folder.path(name); }

    // The working connection as the program opens it.
    Database open() const {
        Database db = Database::open(path(), Database::Mode::ReadWrite);
        sidestorage::prepare(db);
        return db;
    }

    // A new delivery as the editor stores it; its LNummer.
    static qint64 store(Database& db, qint64 nummer, Currency weight,
                        const QString& name = QStringLiteral("Hof"), const QString& sample = QString()) {
        DeliveryRecord r;
        r.nummer = nummer;
        r.datumBeginn = r.datumEnde = QStringLiteral("20240312");
        r.zeitBeginn = QStringLiteral("061500");
        r.zeitEnde = QStringLiteral("062000");
        r.gewicht = weight;
        r.adresse = 1;
        r.adresseNummer = 7;
        r.bezeichnung = name;
        r.probeNummer = sample;
        r.code = QStringLiteral("AAAA000000000001");
        return delivery::save(db, EditMode::New, r).lnummer;
    }

    static void correct(Database& db, qint64 lnummer, Currency weight) {
        DeliveryRecord r = *delivery::read(db, lnummer);
        r.gewicht = weight;
        delivery::save(db, EditMode::Change, r);
    }

    static void remove(Database& db, qint64 lnummer) { deleteDelivery(db, lnummer); }

    static qint64 outboxRows(Database& db) { return forwarding::pendingCount(db); }

private:
    StationFolder m_folder;
};

// A currency value as the server writes numeric(19,4).
inline QString centralNumber(Currency c) {
    return QString::number(double(c.raw()) / Currency::Scale, 'f', 4);
}

} // namespace kvt::test
