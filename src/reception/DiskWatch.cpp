/*
 * Measures the free space of a folder's file system, decides whether it is short and puts it into
 * words. DiskWatch repeats the measurement every minute through a replaceable probe function,
 * keeps the last figures for its readers, logs a shortage and signals when the figures change.
 */
#include "reception/DiskWatch.h"

#include "core/Clock.h"
#include "log/EventLog.h"
#include "texts/Catalogue.h"

#include <QDir>
#include <QStorageInfo>
#include <QTimer>

namespace kvt {

namespace {
constexpr qint64 GB = 1000LL * 1000 * 1000;
constexpr qint64 MB = 1000LL * 1000;
constexpr qint64 LowBytes = 2 * GB;
constexpr int CheckMs = 60 * 1000;
} // namespace

DiskSpace diskSpace(const QString& folder) {
    const QStorageInfo info(folder);
    if (!info.isValid() || !info.isReady())
        return {};
    // Space an ordinary user may fill: the reserve of the file system's owner does not count.
    return {info.bytesAvailable(), info.bytesTotal()};
}

bool diskLow(const DiskSpace& space) {
    if (!space.known())
        return false;
    // On a 500 GB disk the limit is min(2, 50) = 2 GB, on a 10 GB one min(2, 1) = 1 GB. Exactly at
    // the limit is not yet low.
    return space.free < std::min(LowBytes, space.total / 10);
}

QString diskSizeText(qint64 bytes, const QLocale& locale) {
    if (bytes < GB)
        return locale.toString(bytes / MB) + QStringLiteral(" MB");
    // Integer division rounds down, so 1,999,999,999 bytes give 19 tenths and show as 1.9 GB, not
    // as 2.0.
    if (bytes < 10 * GB)
        return locale.toString(double(bytes / (GB / 10)) / 10.0, 'f', 1) + QStringLiteral(" GB");
    return locale.toString(bytes / GB) + QStringLiteral(" GB");
}

DiskWatch::DiskWatch(QString folder, Probe probe, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_probe(std::move(probe)), m_timer(new QTimer(this)) {
    m_timer->setInterval(CheckMs);
    connect(m_timer, &QTimer::timeout, this, &DiskWatch::check);
}

void DiskWatch::begin() {
    check();
    m_timer->start();
}

void DiskWatch::check() {
    const DiskSpace space = m_probe(m_folder);
    // The comparison needs the old figures and low() needs the new ones, so the assignment stands
    // between them.
    const bool changedFigures = space.free != m_space.free || space.total != m_space.total;
    m_space = space;
    if (!low()) {
        // Clearing the day means a second shortage on the same day is logged again. Unknown
        // figures count as not low and clear it too.
        m_loggedOn = QDate();
    } else {
        const QDate today = Clock::instance().now().date();
        // On a full disk the line cannot be written either; it is tried again at the next look.
        if (m_loggedOn != today && logLine(QStringLiteral("    Wenig Platz auf der Platte: %1 frei (%2)")
                                               .arg(diskSizeText(space.free, catalogue::locale()),
                                                    QDir::toNativeSeparators(m_folder))))
            m_loggedOn = today;
    }
    if (changedFigures)
        emit changed();
}

} // namespace kvt
