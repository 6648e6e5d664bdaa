/*
 * Shows the pages of a finished job in a dialog, one at a time, and passes the same page store on
 * for printing or PDF output. The constructor builds the controls and routes navigation, page
 * number and zoom into showPage, which limits the index, draws the page into a pixmap and writes
 * the number back to the spin box. Page store and services are held by reference, so both must
 * outlive the dialog.
 */
#include "reports/engine/ReportPreview.h"

#include "core/FolderDialog.h"
#include "core/Messages.h"
#include "reports/engine/PageRenderer.h"
#include "reports/engine/ReportJob.h"
#include "texts/Catalogue.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kvt::report {

ReportPreview::ReportPreview(PageStore& pages, const QString& projectPath, JobServices& services,
                             QWidget* parent)
    : QDialog(parent), m_pages(pages), m_projectPath(projectPath), m_services(services) {
    setObjectName(QStringLiteral("Vorschau"));
    setWindowTitle(
        catalogueText(QStringLiteral("Vorschau"), QStringLiteral("Vorschau"), QStringLiteral("Caption")) +
        QStringLiteral(" - ") + QFileInfo(projectPath).completeBaseName());
    auto* bar = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    auto tr = [](const char* control) {
        return catalogueText(QStringLiteral("Vorschau"), QLatin1String(control), QStringLiteral("Caption"));
    };
    QPushButton* first = button("cmdErste", QStringLiteral("|<"));
    QPushButton* back = button("cmdZurueck", QStringLiteral("<"));
    m_number = new QSpinBox(this);
    m_number->setObjectName(QStringLiteral("txtSeite"));
    // The upper limit stays at 1 even for an empty store, so the range remains valid. Limit and
    // page total are read once here and are not updated later.
    m_number->setRange(1, qMax(1, pages.count()));
    bar->addWidget(m_number);
    m_count = new QLabel(QStringLiteral("/ %1").arg(pages.count()), this);
    m_count->setObjectName(QStringLiteral("panSeiten"));
    bar->addWidget(m_count);
    QPushButton* next = button("cmdVor", QStringLiteral(">"));
    QPushButton* last = button("cmdLetzte", QStringLiteral(">|"));
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("cboZoom"));
    for (int z : {50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1 %").arg(z), z);
    // Index 2 is 100 %. It is set before the signals are connected, so it does not draw a page
    // while m_view is still missing.
    m_zoom->setCurrentIndex(2);
    bar->addWidget(m_zoom);
    QPushButton* print = button("cmdDrucken", tr("cmdDrucken"));
    QPushButton* pdf = button("cmdPDF", tr("cmdPDF"));
    QPushButton* close = button("cmdschliessen", tr("cmdschliessen"));
    bar->addStretch();
    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("picSeite"));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll);
    resize(900, 1000);
    connect(first, &QPushButton::clicked, this, [this] { showPage(0); });
    // Stepping past either end needs no check here, because showPage limits the index.
    connect(back, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(m_pages.count() - 1); });
    connect(m_number, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] { showPage(m_page); });
    connect(print, &QPushButton::clicked, this, &ReportPreview::printAll);
    connect(pdf, &QPushButton::clicked, this, &ReportPreview::exportPdf);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    showPage(0);
}

void ReportPreview::showPage(int index) {
    // With 5 pages, index 7 becomes 4 and -1 becomes 0; an empty store also gives 0.
    m_page = qBound(0, index, qMax(0, m_pages.count() - 1));
    const Page page = m_pages.page(m_page);
    // Pixels per millimetre: at 96 dpi and 100 % this is about 3.78, so a page 210 mm wide becomes
    // 793 pixels.
    const double k = logicalDpiX() / 25.4 * m_zoom->currentData().toInt() / 100.0;
    QPixmap pixmap(qMax(1, int(page.widthMm * k)), qMax(1, int(page.heightMm * k)));
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    renderPage(painter, page, m_pages.count(), k);
    painter.end();
    m_view->setPixmap(pixmap);
    // The scroll area does not resize its widget by default, so the label must take the pixmap's
    // size for the scroll range to follow the zoom.
    m_view->resize(pixmap.size());
    // Without the blocker a changed number would call showPage again and draw the same page twice.
    const QSignalBlocker block(m_number);
    m_number->setValue(m_page + 1);
}

void ReportPreview::printAll() {
    QString error;
    // A failure without an error text stays silent, whereas exportPdf reports each failed write.
    if (!m_services.printPages(m_pages, m_projectPath, &error) && !error.isEmpty())
        Messages::error(meldungstitel(Title::Bedienungsfehler), error, this);
}

void ReportPreview::exportPdf() {
    const QString folder = ordnerwaehlen(
        this, catalogueText(QStringLiteral("Vorschau"), QStringLiteral("cmdPDF"), QStringLiteral("Ordner")));
    if (folder.isEmpty())
        return;
    // The file is named after the project without its last suffix, so "a.b.lst" gives "a.b.PDF".
    const QString path =
        QDir(folder).filePath(QFileInfo(m_projectPath).completeBaseName() + QStringLiteral(".PDF"));
    QString error;
    if (!m_services.writePdf(m_pages, path, &error))
        Messages::error(meldungstitel(Title::Bedienungsfehler), error, this);
}

} // namespace kvt::report
