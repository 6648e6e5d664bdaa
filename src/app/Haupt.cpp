/*
 * Builds the main window of the milk reception in code and switches it between automatic, manual
 * and maintenance mode. The build methods place named controls at fixed pixel positions on one
 * panel, and buildView then collects them by object name into m_view. The object names are
 * therefore the link between construction, the view and the visibility table, and a renamed
 * control must be changed in all of them. showLayout decides what a mode shows, from the table and
 * the station configuration. The remaining methods serve the running window: clock, process timer,
 * filter lists, closing, centring and activation.
 */
#include "app/Haupt.h"

#include "core/Clock.h"
#include "core/ProgramEnd.h"
#include "database/Database.h"
#include "reception/DeviceStrip.h"
#include "reception/StationContext.h"
#include "texts/Catalogue.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace kvt {

namespace {

// One column of the delivery grid: the caption shown at first, the data field stored beside it in
// the header, and the width in pixels.
struct Column {
    const char* caption;
    const char* field;
    int width;
};

// The order here is the column index in both model and grid, so inserting an entry shifts the
// columns after it.
constexpr Column DeliveryColumns[] = {
    {"Nummer", "Nummer", 70},
    {"ID", "IDWaage", 60},
    {"Datum Beginn", "DatumBeginn", 95},
    {"Zeit Beginn", "ZeitBeginn", 80},
    {"Datum Ende", "DatumEnde", 95},
    {"Zeit Ende", "ZeitEnde", 80},
    {"Gewicht", "Gewicht", 85},
    {"Adr.Nr.", "AdresseNummer", 65},
    {"Lieferant", "AdresseBezeichnung", 200},
    {"Probenummer", "ProbeNummer", 120},
};

// Which controls each mode shows; the rest of the window keeps its state.
struct Visibility {
    // Object names, matched exactly by showLayout. A name that fits no widget is passed over
    // silently, so a typing error here shows up only as a control that stays visible or hidden in
    // the wrong mode.
    QStringList names;
    bool automatic, manual, maintenance;
};

// The flags stand in the order automatic, manual, maintenance. A control missing from the table,
// such as cmdende or txtstatus, is never switched by it. The dosing and sample number controls are
// left out because they also depend on the configuration, which showLayout checks itself. Hiding a
// group box such as panfilter hides its children too, so the lists and buttons inside it need no
// entry.
QList<Visibility> visibilityTable() {
    return {
        {{"pangesamtgewicht", "txtgesamtgewicht", "pangesamtgewichtkg", "panstabil"}, false, false, true},
        {{"paneinzelgewicht", "txteinzelgewicht", "paneinzelgewichtkg"}, true, false, true},
        {{"panpumpe", "txtpumpe", "panrührwerk", "txtrührwerk"}, true, false, true},
        {{"cmdpumpeein", "cmdpumpeaus", "cmdrührwerkein", "cmdrührwerkaus"}, false, false, true},
        {{"panadresse", "pananzahl", "txtnummer", "txtcode", "txtname", "txtanschrift1", "txtanschrift2",
          "imglogo", "lin4"},
         true,
         false,
         false},
        {{"panlieferübersicht", "pankontingent", "txtkontingent", "pankontingentkg", "pangeliefert",
          "txtgeliefert", "pangeliefertkg", "panrest", "txtrest", "panrestkg"},
         true,
         false,
         false},
        {{"panfilter", "grdlieferungen", "cmdneu", "cmdkopieren", "cmdlöschen", "cmdändern", "panprobenahme"},
         false,
         true,
         false},
        {{"cmdliste", "cmdstammdaten", "cmdsichern", "cmdbarcode"}, false, true, true},
        {{"cmdrücksichern", "cmdeinstellungen"}, false, false, true},
    };
}

QPixmap logo() {
    QPixmap pm(460, 110);
    // Transparent, so that the panel's own background shows between the square and the lettering.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 70, 120));
    p.drawRoundedRect(0, 10, 90, 90, 14, 14);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(45, 55), 24, 30);
    p.setPen(QColor(40, 70, 120));
    QFont f(QStringLiteral("Arial"), 30, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(110, 10, 350, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KVT 420"));
    f.setPointSize(12);
    f.setBold(false);
    // The painter keeps its own copy of the font, so the changes to f take effect only after it is
    // set again.
    p.setFont(f);
    p.drawText(QRect(112, 64, 350, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Milchannahme"));
    return pm;
}

} // namespace

// The order matters: the controls, the timers and the device strip must exist before buildView
// looks them up, and showLayout comes last because it switches controls by name. It also reads the
// station configuration, so station() must be usable before this window is constructed.
Haupt::Haupt(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("haupt"));
    setWindowTitle(QStringLiteral("KVT 420"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("hintergrund"));
    setCentralWidget(central);
    m_panel = new QWidget(central);
    m_panel->setObjectName(QStringLiteral("panhintergrund"));
    m_panel->setFixedSize(PanelWidth, PanelHeight);

    buildTopBar();
    buildSupplierRegion();
    buildQuotaRegion();
    buildDeviceRegion();
    buildFilterRegion();
    buildStatusAndButtons();
    buildTimers();
    auto* strip = new DeviceStrip(this);
    statusBar()->addWidget(strip, 1);
    statusBar()->setSizeGripEnabled(false);
    buildView();
    // The size hint is taken after the strip has been added, so the window height allows for the
    // strip below the panel.
    const int stripHeight = statusBar()->sizeHint().height();
    setMinimumSize(PanelWidth + 20, PanelHeight + 20 + stripHeight);
    resize(PanelWidth + 40, PanelHeight + 40 + stripHeight);
    // Matches the optauto button, which buildTopBar has already checked, so the buttons and the
    // visible controls agree from the start.
    showLayout(Mode::Automatic);
}

// Creates a framed caption label. Without a parent it goes on m_panel, and the geometry is always
// relative to the parent actually used. Vertical centring is added here, so callers pass just the
// horizontal alignment.
QLabel* Haupt::panel(const QString& name, const QString& text, QRect geometry, Qt::Alignment align,
                     QWidget* parent) {
    auto* l = new QLabel(text, parent ? parent : m_panel);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    l->setMargin(2);
    return l;
}

// Creates an edit field, on m_panel unless a parent is given. The returned pointer lets callers
// add a font or alignment directly; the parent widget owns the field.
QLineEdit* Haupt::field(const QString& name, QRect geometry, bool readOnly, QWidget* parent) {
    auto* e = new QLineEdit(parent ? parent : m_panel);
    e->setObjectName(name);
    e->setGeometry(geometry);
    e->setReadOnly(readOnly);
    return e;
}

// Creates a push button on the given parent or on m_panel. Connecting it is left to the caller.
// With autoDefault off, Enter does not pick it as a default button.
QPushButton* Haupt::button(const QString& name, const QString& text, QRect geometry, QWidget* parent) {
    auto* b = new QPushButton(text, parent ? parent : m_panel);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

// Draws a separator across the panel with a margin of 8 px on both sides; y is the top of its 4 px
// strip.
QFrame* Haupt::line(const QString& name, int y) {
    auto* l = new QFrame(m_panel);
    l->setObjectName(name);
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    l->setGeometry(8, y, PanelWidth - 16, 4);
    return l;
}

// Radio buttons with the same parent exclude each other, so the mode buttons and the sampling
// buttons need separate group boxes. In a common parent, choosing a sampling state would clear the
// mode.
void Haupt::buildTopBar() {
    auto* opt = new QGroupBox(m_panel);
    opt->setObjectName(QStringLiteral("panopt"));
    opt->setGeometry(8, 6, 430, 44);
    const QStringList names = {QStringLiteral("optauto"), QStringLiteral("optmanuell"),
                               QStringLiteral("optbearbeiten")};
    const QStringList texts = {QStringLiteral("Automatik"), QStringLiteral("Manueller Betrieb"),
                               QStringLiteral("Wartung")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(texts[i], opt);
        r->setObjectName(names[i]);
        r->setGeometry(10 + i * 140, 12, 135, 24);
    }
    control<QRadioButton>(QStringLiteral("optauto"))->setChecked(true);

    auto* sample = new QGroupBox(m_panel);
    sample->setObjectName(QStringLiteral("panprobenahme"));
    sample->setGeometry(448, 6, 290, 44);
    auto* active = new QRadioButton(QStringLiteral("Probenahme aktiv"), sample);
    active->setObjectName(QStringLiteral("optaktiv"));
    active->setGeometry(10, 12, 150, 24);
    auto* inactive = new QRadioButton(QStringLiteral("inaktiv"), sample);
    inactive->setObjectName(QStringLiteral("optinaktiv"));
    inactive->setGeometry(165, 12, 115, 24);

    // Stays empty until tickClock writes the date and time into it.
    QLabel* date = panel(QStringLiteral("pandatum"), QString(), QRect(748, 10, 237, 36), Qt::AlignHCenter);
    date->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont f = date->font();
    f.setPointSize(f.pointSize() + 2);
    f.setBold(true);
    date->setFont(f);
    line(QStringLiteral("lin1"), 56);
}

// These controls share their area with the filter bar and the grid, which cover y 62 to 544. That
// works because visibilityTable shows the supplier controls in automatic mode only and the grid in
// manual mode only. Anything added here needs an entry in the table, or it will stay visible
// together with the grid.
void Haupt::buildSupplierRegion() {
    QLabel* head = panel(QStringLiteral("panadresse"), QStringLiteral("Lieferant"), QRect(8, 66, 470, 28));
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    field(QStringLiteral("txtnummer"), QRect(8, 100, 100, 28));
    field(QStringLiteral("txtcode"), QRect(116, 100, 362, 28));
    field(QStringLiteral("txtname"), QRect(8, 134, 470, 28));
    field(QStringLiteral("txtanschrift1"), QRect(8, 168, 470, 28));
    field(QStringLiteral("txtanschrift2"), QRect(8, 202, 470, 28));
    panel(QStringLiteral("pananzahl"), QString(), QRect(8, 238, 470, 28));
    auto* img = new QLabel(m_panel);
    img->setObjectName(QStringLiteral("imglogo"));
    img->setGeometry(8, 276, 470, 110);
    img->setPixmap(logo());
}

void Haupt::buildQuotaRegion() {
    QLabel* head = panel(QStringLiteral("panlieferübersicht"), QStringLiteral("Lieferübersicht"),
                         QRect(500, 66, 485, 28));
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    const QStringList rows = {QStringLiteral("kontingent"), QStringLiteral("geliefert"),
                              QStringLiteral("rest")};
    const QStringList texts = {QStringLiteral("Kontingent"), QStringLiteral("Geliefert"),
                               QStringLiteral("Rest")};
    // Each row derives three object names from one stem. For i = 1 the stem is "geliefert", which
    // gives pangeliefert, txtgeliefert and pangeliefertkg at y = 100 + 34 = 134. The same names
    // appear in visibilityTable, and some of them in buildView, so a changed stem must be carried
    // over there.
    for (int i = 0; i < rows.size(); ++i) {
        const int y = 100 + i * 34;
        panel(QStringLiteral("pan") + rows[i], texts[i], QRect(500, y, 200, 28));
        QLineEdit* e = field(QStringLiteral("txt") + rows[i], QRect(706, y, 220, 28));
        e->setAlignment(Qt::AlignRight);
        panel(QStringLiteral("pan") + rows[i] + QStringLiteral("kg"), QStringLiteral("kg"),
              QRect(932, y, 53, 28), Qt::AlignHCenter);
    }
    line(QStringLiteral("lin4"), 394);
}

// Places weights, pump, agitator, dosing stage and sample number below the supplier and quota
// regions. Which of them appear differs by mode: the delivery weight in automatic and maintenance,
// the total weight and the switching buttons in maintenance only. The buttons get no connection
// here; buildView hands them out through m_view.
void Haupt::buildDeviceRegion() {
    QFont big = font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    panel(QStringLiteral("paneinzelgewicht"), QStringLiteral("Liefergewicht"), QRect(8, 404, 200, 44));
    field(QStringLiteral("txteinzelgewicht"), QRect(214, 404, 200, 44))->setFont(big);
    control<QLineEdit>(QStringLiteral("txteinzelgewicht"))->setAlignment(Qt::AlignRight);
    panel(QStringLiteral("paneinzelgewichtkg"), QStringLiteral("kg"), QRect(420, 404, 50, 44),
          Qt::AlignHCenter);
    panel(QStringLiteral("pangesamtgewicht"), QStringLiteral("Gesamtgewicht"), QRect(8, 454, 200, 44));
    field(QStringLiteral("txtgesamtgewicht"), QRect(214, 454, 200, 44))->setFont(big);
    control<QLineEdit>(QStringLiteral("txtgesamtgewicht"))->setAlignment(Qt::AlignRight);
    panel(QStringLiteral("pangesamtgewichtkg"), QStringLiteral("kg"), QRect(420, 454, 50, 44),
          Qt::AlignHCenter);
    QLabel* stable =
        panel(QStringLiteral("panstabil"), QString(), QRect(476, 454, 110, 44), Qt::AlignHCenter);
    stable->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    panel(QStringLiteral("panpumpe"), QStringLiteral("Pumpe"), QRect(600, 404, 130, 30));
    field(QStringLiteral("txtpumpe"), QRect(736, 404, 100, 30));
    button(QStringLiteral("cmdpumpeein"), QStringLiteral("Einschalten"), QRect(842, 404, 70, 30));
    button(QStringLiteral("cmdpumpeaus"), QStringLiteral("Ausschalten"), QRect(915, 404, 70, 30));
    panel(QStringLiteral("panrührwerk"), QStringLiteral("Rührwerk"), QRect(600, 438, 130, 30));
    field(QStringLiteral("txtrührwerk"), QRect(736, 438, 100, 30));
    button(QStringLiteral("cmdrührwerkein"), QStringLiteral("Einschalten"), QRect(842, 438, 70, 30));
    button(QStringLiteral("cmdrührwerkaus"), QStringLiteral("Ausschalten"), QRect(915, 438, 70, 30));
    panel(QStringLiteral("pandosierpumpe"), QStringLiteral("Dosierstufe"), QRect(600, 472, 130, 30));
    // Passes false for readOnly, so the dosing stage can be typed in.
    field(QStringLiteral("txtdosierpumpe"), QRect(736, 472, 100, 30), false)->setAlignment(Qt::AlignRight);
    panel(QStringLiteral("panprobenummer"), QStringLiteral("Probenummer"), QRect(600, 506, 130, 30));
    field(QStringLiteral("txtprobenummer"), QRect(736, 506, 249, 30));
}

// Lays out the year, month and day lists from left to right, each with a label and three buttons,
// followed by cmdHeute and the delivery grid. The array order year, month, day is also the value
// of the index property, on which buildView relies.
void Haupt::buildFilterRegion() {
    auto* bar = new QGroupBox(m_panel);
    bar->setObjectName(QStringLiteral("panfilter"));
    bar->setGeometry(8, 62, PanelWidth - 16, 46);
    const QStringList lists = {QStringLiteral("cbojahr"), QStringLiteral("cbomonat"),
                               QStringLiteral("cboTag")};
    const QStringList labels = {QStringLiteral("panjahr"), QStringLiteral("panmonat"),
                                QStringLiteral("panTag")};
    const QStringList texts = {QStringLiteral("Jahr"), QStringLiteral("Monat"), QStringLiteral("Tag")};
    const int widths[] = {90, 120, 60};
    // x is the running left edge inside the bar. For the year, the label is at 8, the list at 72
    // and the buttons at 166, 216 and 250; the month then starts at 294 and the day at 610. After
    // the loop x is 866, which puts cmdHeute at 874. A wider list moves everything to its right.
    int x = 8;
    for (int i = 0; i < 3; ++i) {
        panel(labels[i], texts[i], QRect(x, 10, 60, 28), Qt::AlignLeft, bar);
        x += 64;
        auto* combo = new QComboBox(bar);
        combo->setObjectName(lists[i]);
        combo->setGeometry(x, 10, widths[i], 28);
        combo->setMaxVisibleItems(16);
        x += widths[i] + 4;
        // Control arrays: three buttons of each kind, told apart by their index property.
        QPushButton* all =
            button(QStringLiteral("cmdAlle"), QStringLiteral("&Alle"), QRect(x, 10, 48, 28), bar);
        all->setProperty("index", i);
        QPushButton* back =
            button(QStringLiteral("cmdzurück"), QStringLiteral("<<"), QRect(x + 50, 10, 32, 28), bar);
        back->setProperty("index", i);
        QPushButton* next =
            button(QStringLiteral("cmdweiter"), QStringLiteral(">>"), QRect(x + 84, 10, 32, 28), bar);
        next->setProperty("index", i);
        x += 128;
    }
    button(QStringLiteral("cmdHeute"), QStringLiteral("Heute"), QRect(x + 8, 10, 90, 28), bar);

    auto* grid = new QTableView(m_panel);
    grid->setObjectName(QStringLiteral("grdlieferungen"));
    grid->setGeometry(8, 114, PanelWidth - 16, 430);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->hide();
    // The model starts without rows and is a child of the grid, so it is deleted with it. Its
    // object name allows it to be found like a control.
    auto* model = new QStandardItemModel(0, int(std::size(DeliveryColumns)), grid);
    model->setObjectName(QStringLiteral("datlieferungen"));
    for (int c = 0; c < int(std::size(DeliveryColumns)); ++c) {
        model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(DeliveryColumns[c].caption));
        // The data field of the column; the catalogue keys column headings by it.
        model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(DeliveryColumns[c].field), Qt::UserRole);
    }
    grid->setModel(model);
    // The widths can be set only once the model is attached, because the header has no columns
    // before that. The last column is stretched to the remaining space, whatever its width in the
    // table.
    for (int c = 0; c < int(std::size(DeliveryColumns)); ++c)
        grid->setColumnWidth(c, DeliveryColumns[c].width);
    grid->horizontalHeader()->setStretchLastSection(true);
}

// Builds the lower part of the panel, which is the same in all modes except for the buttons named
// in visibilityTable. A hidden button leaves a gap, since the positions are fixed here and are not
// recomputed by showLayout.
void Haupt::buildStatusAndButtons() {
    line(QStringLiteral("lin2"), 550);
    panel(QStringLiteral("panstatus"), QStringLiteral("Status"), QRect(8, 558, 130, 32));
    field(QStringLiteral("txtstatus"), QRect(144, 558, PanelWidth - 152, 32));
    line(QStringLiteral("lin3"), 598);
    struct B {
        const char* name;
        const char* text;
    };
    const B buttons[] = {{"cmdneu", "&Neu"},
                         {"cmdkopieren", "&Kopieren"},
                         {"cmdändern", "&Ändern"},
                         {"cmdlöschen", "&Löschen"},
                         {"cmdliste", "&Liste"},
                         {"cmdstammdaten", "&Adressen"},
                         {"cmdsichern", "Daten sichern"},
                         {"cmdrücksichern", "Rücksichern"},
                         {"cmdbarcode", "Barcode"},
                         {"cmdeinstellungen", "Einstellungen"},
                         {"cmdende", "&Ende"}};
    const int n = int(std::size(buttons));
    // The usable width less the gaps, shared equally. With 11 buttons there are 10 gaps of 4 px,
    // so 40 px are taken off before dividing. The integer division can leave up to 10 px free at
    // the right end. A further button makes all of them narrower.
    const int w = (PanelWidth - 16 - (n - 1) * 4) / n;
    for (int i = 0; i < n; ++i)
        button(QString::fromUtf8(buttons[i].name), QString::fromUtf8(buttons[i].text),
               QRect(8 + i * (w + 4), 608, w, 40));
    // Windows of later subsystems enable their own buttons.
    for (const char* name :
         {"cmdliste", "cmdeinstellungen", "cmdstammdaten", "cmdsichern", "cmdrücksichern", "cmdbarcode"})
        control<QPushButton>(QString::fromUtf8(name))->setEnabled(false);
    connect(control<QPushButton>(QStringLiteral("cmdende")), &QPushButton::clicked, this,
            [] { ordnungsende(); });
}

// Creates all timers as children of the window but starts only timerzeit and timerscanner. The
// others just receive an interval here and stay idle until something starts them.
void Haupt::buildTimers() {
    struct T {
        const char* name;
        int interval;
    };
    for (const T& t : {T{"timerwaage", 250}, T{"timerschloss", 500}, T{"timerscanner", 500},
                       T{"timervorgang", 1000}, T{"timerzeit", 1000}}) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromUtf8(t.name));
        timer->setInterval(t.interval);
    }
    QTimer* clock = control<QTimer>(QStringLiteral("timerzeit"));
    connect(clock, &QTimer::timeout, this, &Haupt::tickClock);
    clock->start();
    control<QTimer>(QStringLiteral("timerscanner"))->start();
}

// Fills m_view with pointers to the finished controls, so that its users need no lookups by name.
// The pointers are not owned by the view and are valid only as long as this window exists. A new
// member of the view needs its own line here.
void Haupt::buildView() {
    HauptView& v = m_view;
    v.window = this;
    v.layout = this;
    // T is deduced from the view's pointer member, so each lookup asks for the type declared
    // there. The assertion names the control that was not found, but it is active in debug builds
    // only.
    auto find = [this]<class T>(T*& field, const char* name) {
        field = control<T>(QString::fromUtf8(name));
        Q_ASSERT_X(field, "Haupt::buildView", name);
    };
    find(v.txtcode, "txtcode");
    find(v.txtnummer, "txtnummer");
    find(v.txtname, "txtname");
    find(v.txtanschrift1, "txtanschrift1");
    find(v.txtanschrift2, "txtanschrift2");
    find(v.txtkontingent, "txtkontingent");
    find(v.txtgeliefert, "txtgeliefert");
    find(v.txtrest, "txtrest");
    find(v.pankontingent, "pankontingent");
    find(v.pananzahl, "pananzahl");
    find(v.pandatum, "pandatum");
    // The view's members write ue, ae and oe, whereas the object names keep their umlauts. The
    // strings are read as UTF-8, so this source must stay saved in that encoding or these lookups
    // will fail.
    find(v.panlieferuebersicht, "panlieferübersicht");
    find(v.txtgesamtgewicht, "txtgesamtgewicht");
    find(v.txteinzelgewicht, "txteinzelgewicht");
    find(v.txtpumpe, "txtpumpe");
    find(v.txtruehrwerk, "txtrührwerk");
    find(v.txtdosierpumpe, "txtdosierpumpe");
    find(v.txtprobenummer, "txtprobenummer");
    find(v.txtstatus, "txtstatus");
    find(v.panstabil, "panstabil");
    find(v.cmdpumpeein, "cmdpumpeein");
    find(v.cmdpumpeaus, "cmdpumpeaus");
    find(v.cmdruehrwerkein, "cmdrührwerkein");
    find(v.cmdruehrwerkaus, "cmdrührwerkaus");
    find(v.optauto, "optauto");
    find(v.optmanuell, "optmanuell");
    find(v.optbearbeiten, "optbearbeiten");
    find(v.optaktiv, "optaktiv");
    find(v.optinaktiv, "optinaktiv");
    find(v.grdlieferungen, "grdlieferungen");
    find(v.cbojahr, "cbojahr");
    find(v.cbomonat, "cbomonat");
    find(v.cboTag, "cboTag");
    find(v.cmdHeute, "cmdHeute");
    find(v.panjahr, "panjahr");
    find(v.cmdneu, "cmdneu");
    find(v.cmdkopieren, "cmdkopieren");
    find(v.cmdaendern, "cmdändern");
    find(v.cmdloeschen, "cmdlöschen");
    find(v.cmdliste, "cmdliste");
    find(v.cmdstammdaten, "cmdstammdaten");
    find(v.cmdsichern, "cmdsichern");
    find(v.cmdruecksichern, "cmdrücksichern");
    find(v.cmdbarcode, "cmdbarcode");
    find(v.cmdeinstellungen, "cmdeinstellungen");
    find(v.cmdende, "cmdende");
    find(v.timerwaage, "timerwaage");
    find(v.timerschloss, "timerschloss");
    find(v.timerscanner, "timerscanner");
    find(v.timervorgang, "timervorgang");
    find(v.timerzeit, "timerzeit");
    // None of the build methods creates a control of this name, so it has to come with the device
    // strip. This is why the strip is added before buildView runs.
    find(v.geraetestatus, "geraetestatus");
    // The filter bar's buttons come once per list, in the order year, month, day.
    auto byIndex = [this](const char* name) {
        // The index property, not the order of the search result, decides the place in the list.
        // It must lie between 0 and 2, since the list has exactly three places; a button without
        // the property would land at 0.
        QList<QPushButton*> buttons(3, nullptr);
        for (QPushButton* b : findChildren<QPushButton*>(QString::fromUtf8(name)))
            buttons[b->property("index").toInt()] = b;
        return buttons;
    };
    v.cmdAlle = byIndex("cmdAlle");
    v.cmdzurueck = byIndex("cmdzurück");
    v.cmdweiter = byIndex("cmdweiter");
}

// Applies a mode in two passes: first the fixed table, then the controls that also depend on the
// configuration. It changes visibility only and leaves contents, timers and the mode buttons
// alone. The configuration is read on each call, so a changed setting becomes visible with the
// next call.
void Haupt::showLayout(Mode mode) {
    m_mode = mode;
    for (const Visibility& v : visibilityTable()) {
        const bool visible = mode == Mode::Automatic ? v.automatic
                             : mode == Mode::Manual  ? v.manual
                                                     : v.maintenance;
        for (const QString& name : v.names)
            for (QWidget* w : findChildren<QWidget*>(name))
                w->setVisible(visible);
    }
    const Konfiguration& k = station().config;
    const bool sampling = k.Probenahmeaktiv == 1;
    // In automatic mode dosing is shown only if the pump is configured and sampling is active; in
    // maintenance the configured pump is enough, and in manual mode it is hidden. With Dosierpumpe
    // = 1 and Probenahmeaktiv = 0, the stage is thus hidden in automatic mode but visible in
    // maintenance.
    const bool dosing = mode == Mode::Automatic ? (k.Dosierpumpe == 1 && sampling)
                                                : mode == Mode::Maintenance && k.Dosierpumpe == 1;
    const bool sampleNumber = mode == Mode::Automatic && k.scanner == 1 && sampling;
    for (const char* n : {"pandosierpumpe", "txtdosierpumpe"})
        control<QWidget>(QString::fromUtf8(n))->setVisible(dosing);
    for (const char* n : {"panprobenummer", "txtprobenummer"})
        control<QWidget>(QString::fromUtf8(n))->setVisible(sampleNumber);
    if (mode == Mode::Maintenance)
        for (const char* n : {"cmdpumpeein", "cmdpumpeaus", "cmdrührwerkein", "cmdrührwerkaus"})
            control<QWidget>(QString::fromUtf8(n))->raise();
}

// Sets the pace of timervorgang. Zero or a negative value stops it, while a positive value changes
// the interval without starting a stopped timer: after 0, a call with 500 leaves it idle until it
// is started elsewhere. m_processInterval keeps the value passed in either case.
void Haupt::setProcessInterval(int milliseconds) {
    m_processInterval = milliseconds;
    QTimer* t = control<QTimer>(QStringLiteral("timervorgang"));
    if (milliseconds <= 0) {
        // A Qt timer of 0 ms would fire continuously; an interval of 0 means "not running".
        t->stop();
        return;
    }
    t->setInterval(milliseconds);
}

// Rebuilds the three lists. Each entry carries its number as item data, with 0 for "all", so the
// selection can be read without parsing the text. Month and day numbers equal their list index,
// and the year 2008 is at index 1. If a text cannot be read, the entry is still added with an
// empty caption, which keeps these positions intact.
void Haupt::fillFilterLists() {
    QString all;
    try {
        all = textlesen(QStringLiteral("Allgemein"), QStringLiteral("Alle"), QStringLiteral("1"));
    } catch (const DbError&) {
    }
    auto* year = control<QComboBox>(QStringLiteral("cbojahr"));
    auto* month = control<QComboBox>(QStringLiteral("cbomonat"));
    auto* day = control<QComboBox>(QStringLiteral("cboTag"));
    for (QComboBox* c : {year, month, day}) {
        // Clearing first allows repeated calls without duplicate entries. It also changes the
        // current index, as does the first addItem, so slots already connected to the lists will
        // run.
        c->clear();
        c->addItem(all, 0);
    }
    for (int y = 2008; y <= 2100; ++y)
        year->addItem(QString::number(y), y);
    for (int m = 1; m <= 12; ++m) {
        QString name;
        try {
            name = textlesen(QStringLiteral("Allgemein"), QStringLiteral("Monat"), QString::number(m));
        } catch (const DbError&) {
        }
        month->addItem(name, m);
    }
    // Always 31 days, whichever month is selected.
    for (int d = 1; d <= 31; ++d)
        day->addItem(QString::number(d), d);
}

// Runs on every timeout of timerzeit, once a second. The time is fetched once, so date and time
// come from the same instant even at midnight. The heading of the delivery overview is also read
// again on each tick, so a changed text appears without a restart; if it is empty or the database
// fails, the heading shown so far remains.
void Haupt::tickClock() {
    const QDateTime now = Clock::instance().now();
    control<QLabel>(QStringLiteral("pandatum"))
        ->setText(now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("   ") +
                  now.toString(QStringLiteral("HH:mm:ss")));
    try {
        const QString caption = textlesen(QStringLiteral("haupt"), QStringLiteral("panlieferübersicht"),
                                          QStringLiteral("caption"));
        if (!caption.isEmpty())
            control<QLabel>(QStringLiteral("panlieferübersicht"))->setText(QLatin1Char(' ') + caption);
    } catch (const DbError&) {
    }
}

// The check on ended() keeps the shutdown from running a second time when the window is closed
// after the program end has taken place. The event is accepted in either case, so closing cannot
// be refused here.
void Haupt::closeEvent(QCloseEvent* event) {
    // Closing by the frame is the same as "&Ende".
    if (!programend::ended())
        ordnungsende();
    event->accept();
}

void Haupt::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The panel stays centred and unscaled (60 and 300 twips are the old frame offsets: 4 and 20 px).
    const QWidget* c = centralWidget();
    // A central widget 40 px wider than the panel gives x = 20 - 4 = 16. Vertically the two
    // offsets cancel out, leaving plain centring. qMax holds the panel at 0 when the space is too
    // small, so its top left corner stays visible.
    m_panel->move(qMax(0, (c->width() - PanelWidth) / 2 - 4),
                  qMax(0, (c->height() - PanelHeight) / 2 - 20 + 20));
}

// Qt sends ActivationChange both when the window gains and when it loses activation; the
// isActiveWindow test lets the signal out only on gaining it.
void Haupt::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        emit activated();
}

} // namespace kvt
