// Build-time generator of the files shipped beside the executable: the database template
// kvt420.neu, the empty encrypted event log kvt420.dat and the text catalogue texte.mdb.
#include "database/Database.h"
#include "database/Template.h"
#include "log/EventLog.h"
#include "texts/CatalogueSource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "kvtgen: %s\n", qPrintable(text));
    return 1;
}

// Writes through a temporary file so that an interrupted build never leaves a half file.
template <class F> void generate(const QString& target, F&& write) {
    const QString tmp = target + QStringLiteral(".gen");
    QFile::remove(tmp);
    write(tmp);
    QFile::remove(target);
    if (!QFile::rename(tmp, target))
        throw kvt::DbError(1, QStringLiteral("cannot write ") + target);
}

void stampDatabase(const QString& path, qint64 stamp, const std::optional<QByteArray>& key = {}) {
    kvt::Database db = kvt::Database::open(path, kvt::Database::Mode::ReadWrite, key);
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(stamp));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: kvtgen <program folder> <texte.tsv>"));
    const QDir out(args[1]);
    QList<kvt::CatalogueRow> rows;
    QString error;
    if (!kvt::readCatalogueSource(args[2], rows, error))
        return fail(error);
    // Newer builds carry a higher stamp, so a station's older copies are replaced at start.
    const qint64 stamp = QDateTime::currentSecsSinceEpoch();
    try {
        generate(out.filePath(QStringLiteral("texte.mdb")),
                 [&](const QString& p) { kvt::writeCatalogue(p, rows, stamp); });
        generate(out.filePath(QStringLiteral("kvt420.neu")), [&](const QString& p) {
            kvt::createStationTemplate(p);
            stampDatabase(p, stamp);
        });
        generate(out.filePath(QStringLiteral("kvt420.dat")),
                 [&](const QString& p) { kvt::EventLog::create(p, QStringLiteral("5841Tomex3302894Lqp")); });
    } catch (const kvt::DbError& e) {
        return fail(e.message());
    }
    out.mkpath(QStringLiteral("Reporte"));
    return 0;
}
