// A station that stores deliveries while it forwards, for the kill test: forwarddriver <folder> <url>
// <station> <deliveries>. It stores the deliveries one per turn of its event loop and forwards until
// it is killed.
#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "database/SideStorage.h"
#include "deliveries/DeliveryRecord.h"
#include "forwarding/Forwarder.h"
#include "forwarding/Outbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

using namespace kvt;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString folder = args[1];
    setProgramFolder(folder);
    forwarding::registerStorage();
    forwarding::setRecording(true);
    const QString path = QDir(folder).filePath(QStringLiteral("kvt420.mdb"));
    Database db = Database::open(path, Database::Mode::ReadWrite);
    sidestorage::prepare(db);

    forwarding::ForwarderOptions options;
    options.batchRows = 5;
    options.firstPause = std::chrono::milliseconds(50);
    options.longestPause = std::chrono::milliseconds(400);
    options.idleLook = std::chrono::milliseconds(50);
    options.heartbeatMs = 0;
    forwarding::Forwarder forwarder({args[2], args[3]}, path, options);
    forwarder.start();

    int left = args[4].toInt();
    qint64 nummer = delivery::nextNumber(db);
    QTimer store;
    QObject::connect(&store, &QTimer::timeout, [&] {
        if (left-- <= 0) {
            store.stop();
            return;
        }
        DeliveryRecord r;
        r.nummer = nummer++;
        r.datumBeginn = r.datumEnde = QStringLiteral("20240312");
        r.zeitBeginn = QStringLiteral("070000");
        r.gewicht = Currency::fromWhole(100 + r.nummer % 900);
        r.adresse = r.adresseNummer = 1 + r.nummer % 7;
        r.bezeichnung = QStringLiteral("Hof %1").arg(r.adresse);
        try {
            delivery::save(db, EditMode::New, r);
        } catch (const DbError&) {
            ++left; // busy for a moment: the same delivery at the next turn
            --nummer;
        }
    });
    store.start(2);
    return app.exec();
}
