/*
 * Keeps the delivery under way as one small JSON file in a given folder, so that a run that ends
 * midway leaves a trace for the next one. A new state is written under a temporary name and then
 * renamed over the old file. At a restart the record is loaded, logged in one line and saved again
 * with its reported mark set, so the file stays in place but is not logged twice.
 */
#include "reception/UnfinishedDelivery.h"

#include "database/DurableFile.h"
#include "log/EventLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace kvt {

void UnfinishedDelivery::save(const QString& folder) const {
    const QJsonObject o{{"status", status},
                        {"code", code},
                        {"supplierNumber", double(supplierNumber)},
                        {"supplierName", supplierName},
                        {"sampleNumber", sampleNumber},
                        {"beginDate", beginDate},
                        {"beginTime", beginTime},
                        {"beginWeight", beginWeight.toString(QLocale::c(), 1)},
                        {"reported", reported}};
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    const QString target = QDir(folder).filePath(fileName());
    const QString temp = target + QStringLiteral(".neu");
    {
        // The inner block ends the writer's life before the rename below touches its file.
        DurableWriter writer(temp);
        writer.append(bytes.constData(), bytes.size());
        writer.finish();
    }
    renameInto(temp, target);
}

std::optional<UnfinishedDelivery> UnfinishedDelivery::load(const QString& folder) {
    QFile file(QDir(folder).filePath(fileName()));
    if (!file.exists())
        return std::nullopt;
    UnfinishedDelivery d;
    // A file that exists but cannot be opened yields no bytes and takes the damaged-file path: the
    // caller gets a record with an empty name, not nullopt.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    // Text that does not parse, an array and an empty object all end here. The first 200 bytes are
    // enough to recognise the content in the log.
    if (o.isEmpty()) {
        d.supplierName = QString::fromUtf8(bytes.left(200));
        return d;
    }
    d.status = o.value("status").toInt();
    d.code = o.value("code").toString();
    d.supplierNumber = qint64(o.value("supplierNumber").toDouble());
    d.supplierName = o.value("supplierName").toString();
    d.sampleNumber = o.value("sampleNumber").toString();
    d.beginDate = o.value("beginDate").toString();
    d.beginTime = o.value("beginTime").toString();
    d.beginWeight = Currency::fromDouble(o.value("beginWeight").toString().toDouble());
    d.reported = o.value("reported").toBool();
    return d;
}

bool UnfinishedDelivery::remove(const QString& folder) {
    const QString path = QDir(folder).filePath(fileName());
    // A record that is already gone counts as removed, so a second call succeeds as well.
    if (!QFile::exists(path))
        return true;
    const bool removed = QFile::remove(path);
    syncFolder(folder);
    return removed;
}

void reportUnfinishedDelivery(const QString& folder) {
    std::optional<UnfinishedDelivery> d = UnfinishedDelivery::load(folder);
    if (!d || d->reported)
        return;
    // Logged before the mark is saved: a crash between the two repeats the line instead of losing
    // it.
    logLine(QStringLiteral("        Unvollständige Lieferung vor dem Neustart: ") + d->describe());
    d->reported = true;
    try {
        d->save(folder);
    } catch (const FileError&) {
        // Then it is logged again at the next start; the record itself stays.
    }
}

QString UnfinishedDelivery::describe() const {
    // "20240305" becomes "05.03.2024"; a text of another length, such as the empty one of a
    // damaged record, is shown as it is.
    const QString date = beginDate.size() == 8
                             ? beginDate.mid(6, 2) + QLatin1Char('.') + beginDate.mid(4, 2) +
                                   QLatin1Char('.') + beginDate.left(4)
                             : beginDate;
    const QString time = beginTime.size() == 6 ? beginTime.left(2) + QLatin1Char(':') + beginTime.mid(2, 2) +
                                                     QLatin1Char(':') + beginTime.mid(4, 2)
                                               : beginTime;
    return QStringLiteral("Lieferant Nr. %1 %2, Schlüssel %3, Beginn %4 %5, Anfangsgewicht %6 kg, Probe %7, "
                          "Status %8")
        .arg(supplierNumber)
        .arg(supplierName.trimmed(), code.trimmed(), date, time, beginWeight.toString(QLocale::c(), 0),
             sampleNumber.isEmpty() ? QStringLiteral("-") : sampleNumber)
        .arg(status);
}

} // namespace kvt
