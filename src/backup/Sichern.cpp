/*
 * Runs a manual backup from a modal dialog: the operator picks a target, the database is compacted
 * and copied, and the program ends for a fresh start. cmdok() keeps the order: it settles and
 * tests the target, closes the connections, has runBackup() compact and copy, remembers the path
 * and calls programmendeNeustart(). m_started marks the point of no return: before it a failed
 * test leaves the window usable, after it reject() leads to the restart as well.
 */
#include "backup/Sichern.h"

#include "backup/Backup.h"
#include "backup/PathWindowParts.h"
#include "core/Clock.h"
#include "core/FolderDialog.h"
#include "core/MessageTitles.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "core/SharedRoutines.h"
#include "database/Connections.h"
#include "log/EventLog.h"
#include "settings/SettingsRecord.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kvt {

namespace {

QString text(const char* control, const char* property) {
    return catalogueText(QStringLiteral("sichern"), QString::fromUtf8(control), QString::fromUtf8(property));
}

// The operator at the removable drive while a backup is written: one message per disk.
class BackupDiskPrompt : public backup::DiskPrompt {
public:
    BackupDiskPrompt(QWidget* window, const QString& drive) : m_window(window), m_drive(drive) {}
    // For disk 1 of 3 the text opens with the total, 3, and goes on to the disk number; for disks
    // 2 and 3 it starts at the disk number. The answer is true in each case, as the message only
    // informs.
    bool insertDisk(int disk, int disks) override {
        QString t;
        if (disk == 1)
            t = text("sicherung", "1") + QString::number(disks) + text("sicherung", "2") +
                QStringLiteral("\n\n");
        t += text("sicherung", "3") + QString::number(disk) + text("sicherung", "4") +
             QStringLiteral("\n\n") + text("sicherung", "5");
        // runBackup() has set the wait cursor by now. Qt stacks override cursors, so one is taken
        // off for the message and one put back to keep the stack even.
        QApplication::restoreOverrideCursor();
        Messages::inform(meldungstitel(Title::Information), t, m_window);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return true;
    }
    bool wrongDisk(int, const std::optional<backup::DiskDat>&) override { return false; }
    bool noDisk(int) override { return askAgainForDisk(m_drive, m_window); }

private:
    QWidget* m_window;
    QString m_drive;
};

} // namespace

Sichern::Sichern(const QString& programFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_programFolder(programFolder), m_drive(backup::removableDrive(programFolder)) {
    setObjectName(QStringLiteral("sichern"));
    setWindowTitle(QStringLiteral("Daten sichern"));
    setModal(true);
    build();
    fenstertexteOrDesign(this);
    zentrieren(this);
    logLine(QStringLiteral("    Daten sichern geöffnet"));
    // The path field and the clock labels exist only after build(). Calling showClock() here fills
    // the labels without waiting for the timer's first tick.
    m_pfad->setText(backup::rememberedPath());
    showClock();
}

void Sichern::build() {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Sicherung der Datenbank"), this);
    heading->setObjectName(QStringLiteral("panb"));
    layout->addWidget(heading);
    auto* clock = new QHBoxLayout;
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("txtdatum2"));
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("txtzeit2"));
    clock->addWidget(m_date);
    clock->addWidget(m_time);
    clock->addStretch();
    layout->addLayout(clock);
    const PathWindowParts parts =
        addPathWindowParts(*this, *layout, QStringLiteral("pansichern"), QStringLiteral("Sichern in:"));
    m_pfad = parts.path;
    m_status = parts.status;
    m_ok = parts.ok;
    QPushButton* choose = parts.choose;
    QPushButton* cancel = parts.cancel;
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer1"));
    // Ten updates a second keep the display within about a tenth of a second of the clock; at one
    // update a second it could now and then skip a second.
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &Sichern::showClock);
    timer->start();
    connect(choose, &QPushButton::clicked, this, &Sichern::cmdpfad);
    connect(m_ok, &QPushButton::clicked, this, [this] { cmdok(); });
    connect(cancel, &QPushButton::clicked, this, &Sichern::reject);
}

void Sichern::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_ok->setDefault(m_ok->isEnabled());
    m_ok->setFocus();
}

void Sichern::showClock() {
    const QDateTime now = Clock::instance().now();
    m_date->setText(now.toString(QStringLiteral("dd.MM.yyyy")));
    m_time->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

void Sichern::cmdpfad() {
    const QString chosen = ordnerwaehlen(this, text("pfad", "8"));
    const settings::FolderChoice choice =
        settings::checkBackupFolder(chosen, m_pfad->text(), m_programFolder);
    // Message and folder are handled independently, so a choice may bring either, both or neither.
    // Without a folder the field keeps its earlier path.
    if (choice.notice)
        Messages::show(*choice.notice, this);
    if (choice.folder)
        m_pfad->setText(backup::shownTarget(*choice.folder, m_drive));
}

// The result does not tell whether the backup succeeded: a failed close of the database and a
// failed copy both return true. False is returned only before m_started is set.
bool Sichern::cmdok() {
    // The root of the file system is no backup medium: without a folder the operator chooses one.
    if (m_pfad->text().trimmed().isEmpty()) {
        cmdpfad();
        if (m_pfad->text().trimmed().isEmpty())
            return false;
    }
    const QString shown = m_pfad->text().trimmed();
    const backup::Target target = backup::resolveTarget(shown, m_drive);
    // A folder on the removable drive needs a disk in it, or it would land on the station's own disk.
    if (!target.disks && backup::onDrive(shown, m_drive))
        while (!backup::diskInDrive(m_drive))
            if (!askAgainForDisk(m_drive, this))
                return false;
    {
        WaitCursor wait;
        if (const std::optional<Notice> n = backup::pfadkontrolle(m_programFolder, shown, target.folder)) {
            QApplication::restoreOverrideCursor();
            Messages::show(*n, this);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return false;
        }
    }
    // processEvents() below draws the disabled buttons but also delivers waiting clicks. Disabling
    // the buttons first keeps a second click on OK from starting another backup inside this one.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setEnabled(false);
    // Set before the close is tried, so that a failed close counts as begun too. The window then
    // stays open with its buttons disabled, and Esc still reaches reject(), which calls
    // programmendeNeustart().
    m_started = true;
    try {
        Connections::instance().datenbankschliessen();
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        text("sicherung", "8") + QString::number(e.code()) + text("ok", "6") +
                            QStringLiteral("\n\n") + e.message().trimmed() + QLatin1Char('.'),
                        this);
        return true;
    }
    QApplication::processEvents();
    const bool ok = runBackup();
    const QString name = QStringLiteral("kvt420");
    if (ok)
        Messages::inform(meldungstitel(Title::Information),
                         text("ok", "1") + name + text("ok", "2") + QStringLiteral("\n\n") + text("ok", "3"),
                         this);
    else
        Messages::inform(meldungstitel(Title::Information), text("ok", "4") + name + text("ok", "5"), this);
    // A failed backup comes through here as well, so the path is remembered and the program ends
    // either way. done() closes the window without passing through reject(), which would call
    // programmendeNeustart() a second time.
    backup::rememberPath(m_pfad->text());
    done(QDialog::Accepted);
    programmendeNeustart();
    return true;
}

bool Sichern::runBackup() {
    WaitCursor wait;
    const QString database = QStringLiteral("kvt420.mdb");
    const QString from = QDir::toNativeSeparators(QDir(m_programFolder).filePath(database));
    m_status->setText(QStringLiteral(" Reorganisieren: ") + database);
    // Compaction comes first so that the copy is taken from the compacted database. If it fails,
    // no copy is started and the target is left as it was.
    std::optional<Notice> failure = backup::reorganisieren(m_programFolder);
    if (!failure) {
        const QString shown = m_pfad->text().trimmed();
        const backup::Target target = backup::resolveTarget(shown, m_drive);
        if (target.disks) {
            m_status->setText(QStringLiteral(" Kopieren: ") + from + QStringLiteral(" -> ") + shown +
                              QLatin1Char('/') + database);
            BackupDiskPrompt prompt(this, m_drive);
            failure = backup::sicherungDisketten(m_programFolder, m_drive,
                                                 backup::backupStamp(Clock::instance().now()), prompt);
        } else {
            m_status->setText(text("sicherung", "6") + from + QStringLiteral(" -> ") +
                              QDir::toNativeSeparators(QDir(target.folder).filePath(database)));
            failure = backup::sicherungOrdner(m_programFolder, target.folder);
        }
    }
    if (!failure)
        return true;
    // The wait cursor lasts until this method returns, so it is lifted for the message and set
    // again for `wait` to take off. The closing message in cmdok() then appears with the normal
    // cursor.
    QApplication::restoreOverrideCursor();
    Messages::show(*failure, this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return false;
}

void Sichern::reject() {
    logLine(QStringLiteral("    Sicherung beendet"));
    QDialog::reject();
    // Once the backup has begun the database is released: the program cannot go on with it.
    if (m_started)
        programmendeNeustart();
}

void sichern(QWidget* parent) {
    Sichern window(programFolder(), parent);
    window.exec();
}

} // namespace kvt
