/*
 * Switches the running program to another language and words its messages. applyLanguage sets the
 * language number first, because the message titles are read from the catalogue column it selects.
 * The Qt translator in use and its name are kept in function statics, so that the next switch can
 * remove the old one.
 */
#include "texts/Language.h"

#include "core/MessageTitles.h"
#include "texts/Catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kvt {

namespace {

struct LanguageInfo {
    const char* qtCode; // suffix of Qt's qtbase_xx.qm; nullptr: Qt's own words are English already
};

// Indexed by language number minus one, so the order must match the catalogue's language columns.
constexpr LanguageInfo Languages[] = {{"de"}, {nullptr}, {"fr"}, {"it"}, {"hu"}};

const LanguageInfo& info(int number) {
    // A number outside 1..5 never reaches here from SPRACHE.DAT; German is the station's own language.
    return Languages[(number >= 1 && number <= catalogue::LanguageCount) ? number - 1 : 0];
}

QTranslator*& qtTranslator() {
    static QTranslator* translator = nullptr;
    return translator;
}

QString& installedName() {
    static QString name;
    return name;
}

void installQtTranslation(int number) {
    // The old translator goes before anything can return early; a switch to English, which loads
    // none, would otherwise leave the former language on Qt's buttons.
    if (QTranslator* old = qtTranslator()) {
        QCoreApplication::removeTranslator(old);
        delete old;
        qtTranslator() = nullptr;
    }
    // Cleared up front, so the name stays empty on each path that installs nothing: English, no
    // application object, or a file that does not load.
    installedName().clear();
    const char* code = info(number).qtCode;
    if (!code || !QCoreApplication::instance())
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString name = QStringLiteral("qtbase_") + QLatin1String(code);
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without Debian's qt6-translations-l10n Qt's buttons stay English; the station still runs.
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    qtTranslator() = translator;
    installedName() = name;
}

} // namespace

void buildMessageTitles() {
    for (Title t : {Title::Eingabefehler, Title::Bedienungsfehler, Title::Sicherheitsabfrage,
                    Title::ZweiteSicherheitsabfrage, Title::Information, Title::Warnung})
        setMessageTitleWord(
            t, catalogueText(QStringLiteral("allgemein"), messageTitleKey(t), QStringLiteral("1")));
}

QString wording(const Notice& notice) {
    // lead and tail enclose only the catalogue text; notice.text is returned without them. It
    // serves when there is no key, or when the look-up gives nothing, its German fallback
    // included.
    if (notice.key) {
        const QString t = catalogueText(notice.key->form, notice.key->control, notice.key->property);
        if (!t.isEmpty())
            return notice.lead + t + notice.tail;
    }
    return notice.text;
}

void applyLanguage(int number) {
    catalogue::setLanguage(number);
    QLocale::setDefault(languageLocale(number));
    installQtTranslation(number);
    buildMessageTitles();
}

QString installedQtTranslation() {
    return installedName();
}

} // namespace kvt
