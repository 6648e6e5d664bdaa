/*
 * Puts catalogue texts into a window and its controls, and shows messages in the current language.
 * fenstertexte sets the title, then an Applier walks the object tree and uses each object's name
 * as the control key, with the window's name as the form key. Its look-ups use only the current
 * language's column, so a control without a text there keeps what it shows. spracheschreiben
 * stores the language number and ends the program when that fails.
 */
#include "texts/WindowTexts.h"

#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "texts/Catalogue.h"
#include "texts/Language.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

namespace kvt {

namespace {

// Design captions of a tab bar, recorded before the first translation replaces them.
constexpr char DesignCaptions[] = "kvtDesignCaptions";

class Applier {
public:
    explicit Applier(const QString& form) : m_form(form) {}

    void walk(QObject* parent) {
        // Children are visited whatever their own name is, so a named control inside an unnamed
        // container is still reached. Skipping a window leaves out its whole subtree.
        for (QObject* child : parent->children()) {
            // A window owned by this one (an open dialog) takes its own texts.
            if (child->isWidgetType() && static_cast<QWidget*>(child)->isWindow())
                continue;
            apply(child);
            walk(child);
        }
    }

private:
    std::optional<QString> text(const QString& control, const QString& property) const {
        return catalogue::lookup(m_form, control, property);
    }

    // The catalogue leaves a property alone when the row is missing or empty in this language.
    std::optional<QString> found(const QString& control, const QString& property) const {
        std::optional<QString> t = text(control, property);
        if (t && t->isEmpty())
            return std::nullopt;
        return t;
    }

    void apply(QObject* o) {
        const QString name = o->objectName();
        // Upper-casing makes the prefix independent of case: "cmdok" and "CmdOk" both give "CMD".
        // An object with another prefix is left unchanged.
        const QString prefix = name.left(3).toUpper();
        if (prefix == QLatin1String("CMD") || prefix == QLatin1String("LBL") ||
            prefix == QLatin1String("DAT") || prefix == QLatin1String("CHK") ||
            prefix == QLatin1String("OPT") || prefix == QLatin1String("FRA")) {
            caption(o, name, false);
            tooltip(o, name);
        } else if (prefix == QLatin1String("PAN")) {
            caption(o, name, true);
            tooltip(o, name);
        } else if (prefix == QLatin1String("TXT")) {
            // This replaces the field's content, so where the catalogue has a text for the field,
            // data must be filled in after fenstertexte.
            if (const auto t = found(name, QStringLiteral("text")))
                setInputText(o, *t);
            tooltip(o, name);
        } else if (prefix == QLatin1String("GRD")) {
            caption(o, name, false);
            tooltip(o, name);
            if (auto* view = qobject_cast<QAbstractItemView*>(o))
                headings(view);
        } else if (prefix == QLatin1String("TAB")) {
            if (auto* tabs = qobject_cast<QTabWidget*>(o))
                tabCaptions(tabs->tabBar());
            else if (auto* bar = qobject_cast<QTabBar*>(o))
                tabCaptions(bar);
        }
    }

    void caption(QObject* o, const QString& name, bool panel) {
        const auto t = found(name, QStringLiteral("caption"));
        if (!t)
            return;
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            b->setText(*t);
        else if (auto* l = qobject_cast<QLabel*>(o))
            l->setText(panel ? decorated(*t, l->alignment()) : *t);
        else if (auto* g = qobject_cast<QGroupBox*>(o))
            g->setTitle(panel ? decorated(*t, g->alignment()) : *t);
        else if (o->property("caption").isValid())
            o->setProperty("caption", *t);
    }

    // Panels serve as field labels: a blank keeps the text off the panel's edge on its aligned side.
    static QString decorated(const QString& t, Qt::Alignment a) {
        // Right-aligned "Name" becomes "Name " and centred text stays as it is; other alignments,
        // including none set, give " Name".
        const Qt::Alignment h = a & Qt::AlignHorizontal_Mask;
        if (h & (Qt::AlignRight | Qt::AlignTrailing))
            return t + QLatin1Char(' ');
        if (h & Qt::AlignHCenter)
            return t;
        return QLatin1Char(' ') + t;
    }

    void tooltip(QObject* o, const QString& name) {
        // The walk also meets objects that are no widgets, such as layouts and actions; the
        // static_cast below relies on this check.
        if (!o->isWidgetType())
            return;
        if (const auto t = found(name, QStringLiteral("tooltiptext")))
            static_cast<QWidget*>(o)->setToolTip(*t);
    }

    static void setInputText(QObject* o, const QString& t) {
        if (auto* e = qobject_cast<QLineEdit*>(o))
            e->setText(t);
        else if (auto* p = qobject_cast<QPlainTextEdit*>(o))
            p->setPlainText(t);
        else if (auto* x = qobject_cast<QTextEdit*>(o))
            x->setPlainText(t);
    }

    void headings(QAbstractItemView* view) {
        QAbstractItemModel* model = view->model();
        if (!model)
            return;
        // Only the display text changes. The field name under Qt::UserRole remains the key, so a
        // later call in another language finds the heading again.
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString field = model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
            if (field.isEmpty())
                continue;
            if (const auto t = found(field, QStringLiteral("caption")))
                model->setHeaderData(c, Qt::Horizontal, *t, Qt::DisplayRole);
        }
    }

    void tabCaptions(QTabBar* bar) {
        QStringList design = bar->property(DesignCaptions).toStringList();
        // On the first call the property is empty, so the captions shown are recorded as keys. A
        // changed number of tabs records them anew from what the tabs show at that moment, so add
        // all tabs before the first call and keep their order, since keys go by position.
        if (design.size() != bar->count()) {
            design.clear();
            for (int i = 0; i < bar->count(); ++i)
                design.append(bar->tabText(i));
            bar->setProperty(DesignCaptions, design);
        }
        for (int i = 0; i < bar->count(); ++i)
            if (const auto t = found(design[i], QStringLiteral("caption")))
                bar->setTabText(i, *t);
    }

    QString m_form;
};

} // namespace

// The window's object name serves as form and control key at once for the title. This look-up
// comes first, so a catalogue that cannot be opened throws before any control is changed.
void fenstertexte(QWidget* window) {
    const QString form = window->objectName();
    if (const auto t = catalogue::lookup(form, form, QStringLiteral("caption")); t && !t->isEmpty())
        window->setWindowTitle(QLatin1Char(' ') + *t);
    Applier(form).walk(window);
}

// Only DbError is absorbed. Texts set before the error stay, so a window can end up partly
// translated.
void fenstertexteOrDesign(QWidget* window) {
    try {
        fenstertexte(window);
    } catch (const DbError&) {
    }
}

void showNotice(const Notice& notice, QWidget* parent) {
    Messages::show(notice.icon, meldungstitel(notice.title), wording(notice), parent);
}

// Writes the number currently set, so setLanguage must have run with the new one.
bool spracheschreiben() {
    const QString folder = programFolder();
    if (writeLanguageFile(folder, catalogue::language()))
        return true;
    QString text;
    // A catalogue error must not hide the message: the text then stays empty and the folder is
    // still named.
    try {
        text = textlesen(QStringLiteral("global"), QStringLiteral("Zugriffsrecht"), QStringLiteral("1"));
    } catch (const DbError&) {
    }
    Messages::error(meldungstitel(Title::Bedienungsfehler),
                    text + QLatin1Char(' ') + QDir::toNativeSeparators(folder) + QLatin1Char('.'));
    // Comes after the message, so that the operator learns the reason before the program ends.
    programmende();
    return false;
}

} // namespace kvt
