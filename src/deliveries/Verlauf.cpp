/*
 * Shows the stored weight trace of one delivery as a chart in a modal dialog and saves it as a
 * picture, a PDF or plain text. verlaufzeigen reads the delivery record and its trace, builds the
 * heading and the file name from the record and runs the window, which keeps its own copy of the
 * trace. Each export takes its path from target(), writes the file and passes the outcome to
 * saved(), then returns the path, or an empty text on failure. The constructor and savePdf are
 * tied together by object names, because the PDF heading is read back from the dialog's widgets.
 */
#include "deliveries/Verlauf.h"

#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "core/SharedRoutines.h"
#include "database/Connections.h"
#include "deliveries/DeliveryRecord.h"
#include "deliveries/TraceChart.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QChartView>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvt {

namespace {

TraceChartTexts chartTexts() {
    TraceChartTexts t;
    t.time = catalogueText(QStringLiteral("verlauf"), QStringLiteral("achse"), QStringLiteral("zeit"),
                           QStringLiteral("Zeit seit der Anmeldung (s)"));
    t.weight = catalogueText(QStringLiteral("verlauf"), QStringLiteral("achse"), QStringLiteral("gewicht"),
                             QStringLiteral("Gewicht (kg)"));
    t.status = catalogueText(QStringLiteral("verlauf"), QStringLiteral("achse"), QStringLiteral("status"),
                             QStringLiteral("Status"));
    t.total = catalogueText(QStringLiteral("verlauf"), QStringLiteral("reihe"), QStringLiteral("gesamt"),
                            QStringLiteral("Gesamtgewicht"));
    t.delivery = catalogueText(QStringLiteral("verlauf"), QStringLiteral("reihe"), QStringLiteral("liefer"),
                               QStringLiteral("Liefergewicht"));
    t.pump = catalogueText(QStringLiteral("verlauf"), QStringLiteral("reihe"), QStringLiteral("pumpe"),
                           QStringLiteral("Pumpe ein"));
    t.stable = catalogueText(QStringLiteral("verlauf"), QStringLiteral("reihe"), QStringLiteral("stabil"),
                             QStringLiteral("stabil"));
    t.taken = catalogueText(QStringLiteral("verlauf"), QStringLiteral("reihe"), QStringLiteral("gewichte"),
                            QStringLiteral("Anfangs- und Endgewicht"));
    return t;
}

// Turns the stored forms into display form: "20240307" and "081500" become "07.03.2024 08:15:00".
// The two parts are parsed separately, so one that does not fit its format comes out empty while
// the other is still shown.
QString shownMoment(const QString& date, const QString& time) {
    const QDate d = QDate::fromString(date, QStringLiteral("yyyyMMdd"));
    const QTime t = QTime::fromString(time, QStringLiteral("HHmmss"));
    return d.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
           t.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

Verlauf::Verlauf(const traces::StoredTrace& stored, const QString& heading, const QString& exportName,
                 QWidget* parent)
    : QDialog(parent), m_stored(stored), m_exportName(exportName) {
    setObjectName(QStringLiteral("verlauf"));
    setWindowTitle(QStringLiteral(" Verlauf der Lieferung"));
    auto* layout = new QVBoxLayout(this);
    auto* info = new QGridLayout;
    // savePdf looks up both widgets by these object names and uses what it finds at once, so a
    // renamed row has to be renamed there too.
    auto row = [&](int r, const char* panel, const char* caption, const char* field, const QString& value) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setObjectName(QString::fromUtf8(panel));
        auto* shown = new QLineEdit(value, this);
        shown->setObjectName(QString::fromUtf8(field));
        shown->setReadOnly(true);
        info->addWidget(label, r, 0);
        info->addWidget(shown, r, 1);
    };
    row(0, "panlieferung", "Lieferung", "txtlieferung", heading);
    // Several findings share the one line, so two texts A and B appear as "A; B"; without findings
    // the field says so instead of staying empty.
    row(1, "panbefunde", "Befunde", "txtbefunde",
        stored.findings.any() ? stored.findings.texts.join(QStringLiteral("; "))
                              : catalogueText(QStringLiteral("verlauf"), QStringLiteral("befunde"),
                                              QStringLiteral("keine"), QStringLiteral("keine")));
    layout->addLayout(info);

    // The view takes ownership of the chart and the dialog owns the view, so neither needs
    // deleting.
    m_view = new QChartView(buildTraceChart(stored.trace, chartTexts()), this);
    m_view->setObjectName(QStringLiteral("chtverlauf"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(900, 520);
    // The stretch of 1 gives the chart all the extra height when the window grows.
    layout->addWidget(m_view, 1);

    auto* buttons = new QHBoxLayout;
    // Returns the new button so that creating and connecting it fit in one expression; the order
    // of the calls is the order on screen.
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in one of the
        // fields would then click one and write a file.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    connect(button("cmdpng", "Als &PNG speichern"), &QPushButton::clicked, this, &Verlauf::savePng);
    connect(button("cmdpdf", "Als P&DF speichern"), &QPushButton::clicked, this, &Verlauf::savePdf);
    connect(button("cmdexport", "Spur &exportieren"), &QPushButton::clicked, this, &Verlauf::exportTrace);
    buttons->addStretch(1);
    connect(button("cmdschliessen", "&Schließen"), &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);
    // Comes after the last widget, since it is handed only the window and can reach just the
    // children that exist by then.
    fenstertexte(this);
}

// Creates the folder on first use; mkpath also succeeds when it is already there. If it cannot be
// created, the write that follows fails and saved() reports that. The name depends only on the
// delivery and the extension, so a repeated export replaces the earlier file.
QString Verlauf::target(const QString& extension) const {
    const QString folder = QDir(programFolder()).filePath(QStringLiteral("Exporte"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(m_exportName + QLatin1Char('.') + extension);
}

// Only the message uses the platform's separators; callers go on with the path as target() built
// it.
void Verlauf::saved(const QString& path, bool ok) {
    const QString native = QDir::toNativeSeparators(path);
    if (ok)
        Messages::inform(meldungstitel(Title::Information),
                         catalogueText(QStringLiteral("verlauf"), QStringLiteral("speichern"),
                                       QStringLiteral("gespeichert"), QStringLiteral("Gespeichert unter:")) +
                             QLatin1Char('\n') + native,
                         this);
    else
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        catalogueText(QStringLiteral("verlauf"), QStringLiteral("speichern"),
                                      QStringLiteral("fehler"),
                                      QStringLiteral("Die Datei konnte nicht geschrieben werden:")) +
                            QLatin1Char('\n') + native,
                        this);
}

QString Verlauf::savePng() {
    const QString path = target(QStringLiteral("png"));
    // Twice the window's size, so that the printed picture stays sharp.
    QImage image(m_view->size() * 2, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn. At the view's
    // minimum size of 900 by 520 the picture has 1800 by 1040 pixels.
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_view->render(&painter, QRectF(image.rect()), m_view->viewport()->rect());
    }
    const bool ok = image.save(path, "PNG");
    saved(path, ok);
    return ok ? path : QString();
}

QString Verlauf::savePdf() {
    const QString path = target(QStringLiteral("pdf"));
    // Stays false unless painting both starts and ends properly, so a path that cannot be opened
    // is reported without a branch of its own.
    bool ok = false;
    {
        // Writer and painter live in this block so that the file is closed before its size is read
        // below.
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle(windowTitle().trimmed() + QStringLiteral(" ") + m_exportName);
        // Declared after the writer and so destroyed before it, because a painter must not outlive
        // the device it paints on.
        QPainter painter;
        if (painter.begin(&pdf)) {
            const QRect page = painter.viewport();
            QFont heading = painter.font();
            heading.setPointSize(11);
            painter.setFont(heading);
            // The heading gets the top twelfth of the page and the chart the rest: of 1200 units,
            // 100 and 1100.
            const QRect top(page.left(), page.top(), page.width(), page.height() / 12);
            // Takes caption and value from the window, so the PDF repeats exactly what is on
            // screen, in the wording shown there.
            auto line = [this](const char* panel, const char* field) {
                return findChild<QLabel*>(QString::fromUtf8(panel))->text() + QStringLiteral(": ") +
                       findChild<QLineEdit*>(QString::fromUtf8(field))->text();
            };
            painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                             line("panlieferung", "txtlieferung") + QLatin1Char('\n') +
                                 line("panbefunde", "txtbefunde"));
            // The chart as vectors, scaled to the rest of the page.
            m_view->render(&painter,
                           QRectF(page.left(), top.bottom(), page.width(), page.height() - top.height()),
                           m_view->viewport()->rect());
            // Ending the painter finishes the document, so its result belongs to the outcome.
            ok = painter.end();
        }
    }
    // An empty file counts as a failure even when the painter reported none.
    ok = ok && QFileInfo(path).size() > 0;
    saved(path, ok);
    return ok ? path : QString();
}

QString Verlauf::exportTrace() {
    const QString path = target(QStringLiteral("txt"));
    QFile file(path);
    // The chain stops at the first failure. QFile buffers what it is given, so a full disk may
    // show only in flush(), which is why that is part of the test. Truncating keeps the tail of a
    // longer earlier export from surviving.
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(traces::toText(m_stored.trace).toUtf8()) >= 0 && file.flush();
    saved(path, ok);
    return ok ? path : QString();
}

// Both reads must succeed before anything is shown. They sit in a block of their own so that the
// hourglass is gone before the modal window opens.
void verlaufzeigen(QWidget* parent, qint64 lnummer) {
    std::optional<traces::StoredTrace> stored;
    std::optional<DeliveryRecord> record;
    {
        WaitCursor wait;
        try {
            Database& db = Connections::instance().main();
            record = delivery::read(db, lnummer);
            stored = traces::forDelivery(db, lnummer);
        } catch (const DbError& e) {
            Messages::error(meldungstitel(Title::Bedienungsfehler),
                            fehlertextlesen(QStringLiteral("verlauf"), QStringLiteral("laden"),
                                            QStringLiteral("fehler"), e.code(), e.message()),
                            parent);
            return;
        }
    }
    // A missing record and a missing trace get the same message; past this point both may be
    // dereferenced.
    if (!stored || !record) {
        Messages::inform(meldungstitel(Title::Information),
                         catalogueText(QStringLiteral("verlauf"), QStringLiteral("laden"),
                                       QStringLiteral("keinverlauf"),
                                       QStringLiteral("Für diese Lieferung ist kein Verlauf gespeichert.")),
                         parent);
        return;
    }
    // Gives for example "17 · 204 Hof Nord · 07.03.2024 08:15:00 · 800 kg". The last three values
    // go in with a single arg() call, so a percent sign with a digit in the supplier's name is not
    // taken for a placeholder.
    const QString heading =
        QStringLiteral("%1 · %2 %3 · %4 · %5 kg")
            .arg(record->nummer)
            .arg(record->adresseNummer)
            .arg(record->bezeichnung.trimmed(), shownMoment(record->datumBeginn, record->zeitBeginn),
                 record->gewicht.toString(catalogue::locale(), 0));
    // The date stays in its stored form, as in "Verlauf Lieferung 17 20240307", which keeps files
    // of one delivery number from different days apart.
    const QString name =
        QStringLiteral("Verlauf Lieferung %1 %2").arg(record->nummer).arg(record->datumBeginn);
    Verlauf window(*stored, heading, name, parent);
    window.exec();
}

} // namespace kvt
