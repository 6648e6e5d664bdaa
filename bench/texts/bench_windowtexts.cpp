// Prints the time of one textlesen and of fenstertexte on the main window, per language.
#include "app/Haupt.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kvt::catalogue::setPath(QDir(QStringLiteral(KVT_PROGRAM_DIR)).filePath(QStringLiteral("texte.mdb")));
    // One window serves all languages, and it is never shown, so painting stays out of the
    // figures.
    kvt::Haupt haupt;
    constexpr int Lookups = 500;
    constexpr int Applications = 20;
    for (int language = 1; language <= kvt::catalogue::LanguageCount; ++language) {
        kvt::catalogue::setLanguage(language);
        QElapsedTimer t;
        t.start();
        // The same key is read each time, so this is the cost of a repeated lookup.
        for (int i = 0; i < Lookups; ++i)
            kvt::textlesen(QStringLiteral("haupt"), QStringLiteral("löschen"), QStringLiteral("frage"));
        // Nanoseconds for all lookups, divided by their count and by 1e6, give milliseconds for
        // one: 250000000 ns over 500 lookups is 0.5 ms.
        const double lookup = double(t.nsecsElapsed()) / Lookups / 1e6;
        t.restart();
        for (int i = 0; i < Applications; ++i)
            kvt::fenstertexte(&haupt);
        const double window = double(t.nsecsElapsed()) / Applications / 1e6;
        std::printf("language %d: textlesen %.3f ms, fenstertexte(haupt) %.1f ms\n", language, lookup,
                    window);
    }
    return 0;
}
