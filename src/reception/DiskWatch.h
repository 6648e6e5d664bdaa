#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace kvt {

// Free and whole size of the file system that holds a folder, in bytes; -1 when unknown.
struct DiskSpace {
    qint64 free = -1;
    qint64 total = -1;
    bool known() const { return free >= 0 && total > 0; }
};

// Reads the figures of the file system that holds the folder; unknown when the folder cannot be read.
DiskSpace diskSpace(const QString& folder);

// Room is short when less than 2 GB are free, on a file system of less than 20 GB when less than a tenth
// of it is free: enough for a year of deliveries and the scheduled copies, but time to make room before
// a full disk stops the delivery records.
bool diskLow(const DiskSpace& space);

// "850 MB", "1,4 GB", "12 GB" (1 GB = 10⁹ bytes, as disks are sold), numbers in the given locale.
QString diskSizeText(qint64 bytes, const QLocale& locale);

// Watches the free space of the station folder's file system: the database, the event log and the
// scheduled copies live there, and a full disk holds a delivery at its record until there is room again.
// While room is short, one log line a day says so.
class DiskWatch : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<DiskSpace(const QString& folder)>;

    explicit DiskWatch(QString folder, Probe probe = diskSpace, QObject* parent = nullptr);

    // Looks now, then once a minute.
    void begin();
    // One look: reads the figures, logs a first low reading of the day (the clock's day).
    void check();

    DiskSpace space() const { return m_space; }
    bool low() const { return m_space.known() && diskLow(m_space); }
    QString folder() const { return m_folder; }

signals:
    void changed();

private:
    QString m_folder;
    Probe m_probe;
    DiskSpace m_space;
    QDate m_loggedOn; // the day the low space was last logged; invalid while there is room
    QTimer* m_timer = nullptr;
};

} // namespace kvt
