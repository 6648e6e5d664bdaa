/*
 * Leads the operator through a restore, from the choice of the source to the restart of the
 * program. The source is held only as the text of the path field: cmdpfad sets it, cmdok and
 * restore read it and pass it to the functions of kvt::backup. cmdok checks, asks, closes the
 * database and then calls restore, which fetches the copy and puts it in place while
 * RestoreDiskPrompt handles the questions about disks. m_started marks the point after which
 * leaving the window also ends the program.
 */
#include "backup/RSichern.h"

#include "backup/Backup.h"
#include "backup/PathWindowParts.h"
#include "backup/Restore.h"
#include "core/FolderDialog.h"
#include "core/MessageTitles.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "core/SharedRoutines.h"
#include "database/Connections.h"
#include "log/EventLog.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvt {

namespace {

QString text(const char* control, const char* property) {
    return catalogueText(QStringLiteral("rsichern"), QString::fromUtf8(control), QString::fromUtf8(property));
}

// The operator at the removable drive while a backup is joined.
class RestoreDiskPrompt : public backup::DiskPrompt {
public:
    RestoreDiskPrompt(QWidget* window, const QString& drive) : m_window(window), m_drive(drive) {}
    bool insertDisk(int disk, int) override {
        // Takes off the wait cursor that restore has set, so the message appears with the normal
        // pointer. Each such call in this class needs its setOverrideCursor afterwards, or the one
        // at the end of restore has nothing to match.
        QApplication::restoreOverrideCursor();
        Messages::inform(meldungstitel(Title::Information),
                         text("diskette", "1") + QLatin1Char(' ') + QString::number(disk) +
                             text("diskette", "2"),
                         m_window);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // This message only informs, so the operator cannot give up here; he can do so in
        // wrongDisk or noDisk.
        return true;
    }
    // A missing disk must not keep the station asking for ever: the operator may give up.
    bool wrongDisk(int wanted, const std::optional<backup::DiskDat>&) override {
        QApplication::beep();
        QApplication::restoreOverrideCursor();
        const bool again =
            Messages::ask(meldungstitel(Title::Information),
                          text("diskette", "4") + QLatin1Char(' ') + QString::number(wanted) +
                              text("diskette", "5") + QStringLiteral("\n\n") + text("diskette", "6"),
                          m_window);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return again;
    }
    // No cursor calls here, since askAgainForDisk takes the wait cursor off and puts it back
    // itself.
    bool noDisk(int) override { return askAgainForDisk(m_drive, m_window); }

private:
    QWidget* m_window;
    QString m_drive;
};

} // namespace

// The window flags leave out the close button, so the ways out are "&Abbrechen" and Esc, which
// both reach reject, and a finished cmdok.
RSichern::RSichern(const QString& programFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_programFolder(programFolder), m_drive(backup::removableDrive(programFolder)) {
    setObjectName(QStringLiteral("rsichern"));
    setWindowTitle(QStringLiteral("Daten rücksichern"));
    setModal(true);
    // Has to come before the texts, the centring and the setText below, which work on the controls
    // it creates.
    build();
    fenstertexteOrDesign(this);
    zentrieren(this);
    logLine(QStringLiteral("    Daten rücksichern geöffnet"));
    m_pfad->setText(backup::quelleladen(backup::rememberedPath()));
}

void RSichern::build() {
    auto* layout = new QVBoxLayout(this);
    const PathWindowParts parts =
        addPathWindowParts(*this, *layout, QStringLiteral("panb"), QStringLiteral("Sicherungsdatei:"));
    m_pfad = parts.path;
    m_status = parts.status;
    m_ok = parts.ok;
    QPushButton* choose = parts.choose;
    QPushButton* cancel = parts.cancel;
    connect(choose, &QPushButton::clicked, this, &RSichern::cmdpfad);
    connect(m_ok, &QPushButton::clicked, this, [this] { cmdok(); });
    connect(cancel, &QPushButton::clicked, this, &RSichern::reject);
}

void RSichern::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The path field comes first in the window, so without this it would take the focus.
    m_ok->setFocus();
}

void RSichern::cmdpfad() {
    const QString title =
        catalogueText(QStringLiteral("rsichern"), QStringLiteral("cmdialog1"), QStringLiteral("dialogtitle"));
    const QString start = backup::sourcePath(m_pfad->text(), m_drive);
    const QString chosen = dateiwaehlen(this, title, start).trimmed();
    // An empty choice keeps the path shown so far but still ends in the message below; a file with
    // the wrong name clears the field as well.
    if (!chosen.isEmpty()) {
        const QString shown = backup::shownSource(chosen, m_drive);
        if (backup::validSourceName(shown)) {
            m_pfad->setText(shown);
            return;
        }
        m_pfad->clear();
    }
    Messages::error(meldungstitel(Title::Bedienungsfehler),
                    text("pfad", "1") + QStringLiteral("\n\n") + text("pfad", "2"), this);
}

bool RSichern::cmdok() {
    const QString source = m_pfad->text().trimmed();
    if (!backup::validSourceName(source)) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), text("ok", "1"), this);
        return false;
    }
    // A folder source that this program could not open is refused before anything is touched.
    if (!backup::sourceOnDisks(source, m_drive))
        if (const std::optional<Notice> n = backup::checkRestorable(backup::sourcePath(source, m_drive))) {
            Messages::show(*n, this);
            return false;
        }
    // Without a database in the program folder there is nothing to overwrite and both questions
    // are skipped. A no to the first question leaves out the second.
    if (dateivorhanden(m_programFolder, backup::databaseName())) {
        if (!Messages::ask(meldungstitel(Title::Sicherheitsabfrage), text("ok", "2"), this) ||
            !Messages::ask(meldungstitel(Title::ZweiteSicherheitsabfrage), text("ok", "3"), this))
            return false;
    }
    // Keeps a second click from starting another restore while processEvents or a disk message
    // handles events.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setEnabled(false);
    // Set before the connections are closed, so that reject ends the program even when closing
    // them fails.
    m_started = true;
    try {
        Connections::instance().datenbankschliessen();
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        text("fehler", "2") + QLatin1Char(' ') + QString::number(e.code()) + text("ok", "6") +
                            QStringLiteral("\n\n") + e.message().trimmed() + QLatin1Char('.'),
                        this);
        return true;
    }
    // Lets the disabled buttons be drawn before the copying keeps the event loop waiting.
    QApplication::processEvents();
    if (restore())
        Messages::inform(
            meldungstitel(Title::Information),
            text("ok", "4") + QStringLiteral("\n\n") +
                catalogueText(QStringLiteral("sichern"), QStringLiteral("ok"), QStringLiteral("3")),
            this);
    else
        Messages::inform(meldungstitel(Title::Information), text("ok", "5"), this);
    // From here on success and failure go the same way: the connections are closed, so the program
    // has to restart in both cases.
    backup::rememberPath(backup::rememberedFolder(source));
    // Closes the dialog without passing through reject, which would request the program end a
    // second time.
    done(QDialog::Accepted);
    programmendeNeustart();
    return true;
}

bool RSichern::restore() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString source = m_pfad->text().trimmed();
    // Only for the status line; rueckholen forms the path of the copy itself.
    const QString target = QDir::toNativeSeparators(QDir(m_programFolder).filePath(backup::restoredName()));
    const bool disks = backup::sourceOnDisks(source, m_drive);
    m_status->setText((disks ? text("diskette", "3") : QStringLiteral(" Kopieren: ")) + source +
                      QStringLiteral(" -> ") + target);
    RestoreDiskPrompt prompt(this, m_drive);
    std::optional<Notice> failure = backup::rueckholen(m_programFolder, source, m_drive, prompt);
    // kopieren replaces the database and so runs only after rueckholen has fetched and checked the
    // copy.
    if (!failure)
        failure = backup::kopieren(m_programFolder);
    QApplication::restoreOverrideCursor();
    if (failure)
        Messages::show(*failure, this);
    return !failure;
}

void RSichern::reject() {
    logLine(QStringLiteral("    Rücksicherung beendet"));
    QDialog::reject();
    // Once the restore has begun the database is released: the program cannot go on with it.
    if (m_started)
        programmendeNeustart();
}

void rsichern(QWidget* parent) {
    RSichern window(programFolder(), parent);
    // exec returns only when the dialog has closed, so the window can live on the stack.
    window.exec();
}

} // namespace kvt
