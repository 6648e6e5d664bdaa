#pragma once

// For window tests of every subsystem: which captions of a window the catalogue cannot translate.
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

namespace kvt::test {

// The caption a control shows (button, label, frame title); empty for other controls.
inline QString shownCaption(const QObject* o) {
    if (auto* b = qobject_cast<const QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(o))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(o))
        return g->title();
    return QString();
}

// Every caption that the window shows at design time (controls named cmd, lbl, chk, opt, fra, pan),
// every grid heading with a data field and every tab, checked in all five languages: the catalogue
// must hold a text for it, and after fenstertexte no such control may be empty. Returns one line per
// gap ("cmdende, language 5"); empty when the window is complete. Leaves the language as it was.
inline QStringList missingWindowTexts(QWidget* window) {
    const QString form = window->objectName();
    QStringList keys; // control names, grid data fields and tab design captions, each asked "caption"
    QList<const QObject*> captioned;
    for (const QObject* o : window->findChildren<QObject*>()) {
        const QString prefix = o->objectName().left(3).toLower();
        if (QStringList{"cmd", "lbl", "chk", "opt", "fra", "pan"}.contains(prefix) &&
            !shownCaption(o).trimmed().isEmpty()) {
            keys << o->objectName();
            captioned << o;
        } else if (prefix == QLatin1String("grd")) {
            if (auto* view = qobject_cast<const QAbstractItemView*>(o); view && view->model())
                for (int c = 0; c < view->model()->columnCount(); ++c) {
                    const QString field =
                        view->model()->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
                    if (!field.isEmpty())
                        keys << field;
                }
        } else if (prefix == QLatin1String("tab")) {
            const auto* tabs = qobject_cast<const QTabWidget*>(o);
            const QTabBar* bar = tabs ? tabs->tabBar() : qobject_cast<const QTabBar*>(o);
            if (bar) {
                const QStringList design = bar->property("kvtDesignCaptions").toStringList();
                for (int i = 0; i < bar->count(); ++i)
                    keys << (design.size() == bar->count() ? design[i] : bar->tabText(i));
            }
        }
    }
    keys.removeDuplicates();
    const int before = catalogue::language();
    QStringList missing;
    for (int language = 1; language <= catalogue::LanguageCount; ++language) {
        catalogue::setLanguage(language);
        for (const QString& key : std::as_const(keys))
            if (catalogue::lookup(form, key, QStringLiteral("caption")).value_or(QString()).isEmpty())
                missing << QStringLiteral("%1, language %2").arg(key).arg(language);
        fenstertexte(window);
        for (const QObject* o : std::as_const(captioned))
            if (shownCaption(o).trimmed().isEmpty())
                missing << QStringLiteral("%1 empty, language %2").arg(o->objectName()).arg(language);
    }
    catalogue::setLanguage(before);
    return missing;
}

} // namespace kvt::test
