// Upgrades a mark-1 station with 1 000 suppliers and 200 000 deliveries to the current mark.
// Usage: bench_upgrade [deliveries] [suppliers]
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Upgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace kvt;

// Builds a station database with the tables of mark 1, fills it in one transaction and then times
// versionkontrolle alone on its folder. The inner block closes the database before the upgrade
// opens it by itself. The exit code is 0 only if the upgrade reached the current mark; its
// messages are counted in the output but do not change the code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int deliveries = args.size() > 1 ? args[1].toInt() : 200000;
    const int suppliers = args.size() > 2 ? args[2].toInt() : 1000;
    QTemporaryDir dir;
    {
        Database db = Database::open(dir.filePath("kvt420.mdb"), Database::Mode::Create);
        Transaction tx(db);
        schema::createTables(db, 1);
        // The settings row carries the same mark 1 as the tables just created.
        db.exec("INSERT INTO Einstellungen (Name, datenbankversion3) VALUES ('Bench', 1)");
        Statement a = db.prepare("INSERT INTO Adressen (Nummer, Name, Code, Aktiv) VALUES (?, ?, ?, 1)");
        // Supplier numbers start at 0, and the code is the number padded to 16 digits.
        for (int n = 0; n < suppliers; ++n) {
            a.bind(1, n)
                .bind(2, QStringLiteral("Lieferant %1").arg(n))
                .bind(3, QStringLiteral("%1").arg(n, 16, 10, QChar('0')));
            a.exec();
            a.reset();
        }
        Statement u = db.prepare(
            "INSERT INTO Übernahmen (Nummer, Status, Aktiv, DatumBeginn, ZeitBeginn, Gewicht, "
            "Adresse, AdresseNummer, AdresseBezeichnung) VALUES (?, 1, 1, ?, '063000', ?, ?, ?, ?)");
        for (int n = 1; n <= deliveries; ++n) {
            // Adresse gets s + 1, the supplier's place in the order of insertion, and
            // AdresseNummer gets s, its number. Delivery 1234 belongs to s = 234, so it stores 235
            // and 234.
            const int s = n % suppliers;
            // Month and day stay within 1 to 12 and 1 to 28, so each date exists: n = 1234 gives
            // month 11 and day 3, "20191103", with weight 2234.
            u.bind(1, n)
                .bind(2, QStringLiteral("2019%1%2")
                             .arg(n % 12 + 1, 2, 10, QChar('0'))
                             .arg(n % 28 + 1, 2, 10, QChar('0')))
                .bind(3, 1000 + n % 3000)
                .bind(4, s + 1)
                .bind(5, s)
                .bind(6, QStringLiteral("Lieferant %1").arg(s));
            u.exec();
            u.reset();
        }
        tx.commit();
    }
    QElapsedTimer t;
    t.start();
    const UpgradeResult r = versionkontrolle(dir.path());
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("upgrade of mark %d to %d, %d suppliers, %d deliveries: %.0f ms, %d messages\n",
                r.fromVersion, r.toVersion, suppliers, deliveries, ms, int(r.notices.size()));
    return r.toVersion == schema::CurrentVersion ? 0 : 1;
}
