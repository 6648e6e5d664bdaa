/*
 * Gives SQLite and the C++ code one language-aware order for names, plus a prefix filter. The
 * collation callback, compare and equivalent all go through current(), which returns the calling
 * thread's collator and rebuilds it when the generation counter has moved. setLocale changes the
 * shared locale under the mutex and then raises the counter, so threads notice without taking the
 * lock on each comparison. The prefix filter works on folded text and does not depend on the
 * language.
 */
#include "database/NameOrder.h"

#include <sqlcipher/sqlite3.h>

#include <QCollator>
#include <QMutex>
#include <atomic>
#include <string>
#include <unordered_map>

namespace kvt::nameorder {

namespace {

QMutex g_mutex;
QLocale g_locale(QLocale::German, QLocale::Germany);
std::atomic<int> g_generation{0};

// A collator is not to be shared between threads: each thread keeps its own, rebuilt when the
// language changes. Sort keys of the names already seen make a long ORDER BY cheap: a station has
// a few hundred names, compared many thousand times.
struct ThreadCollator {
    // Starts below the global counter's 0, so the first use in a thread builds the collator.
    int generation = -1;
    QCollator collator;
    std::unordered_map<std::string, QCollatorSortKey> keys;

    void refresh() {
        // The counter is read before the locale. If the language changes in between, the thread
        // remembers the older number and rebuilds once more at the next use; read the other way
        // round, it could keep the old language under the new number.
        const int now = g_generation.load();
        if (now == generation)
            return;
        QMutexLocker lock(&g_mutex);
        collator = QCollator(g_locale);
        // Sort keys made by the former collator cannot be compared with those of the new one.
        keys.clear();
        generation = now;
    }
    const QCollatorSortKey& key(const char* utf8, int size) {
        std::string bytes(utf8, size_t(qMax(0, size)));
        auto it = keys.find(bytes);
        if (it != keys.end())
            return it->second;
        if (keys.size() > 20000)
            keys.clear();
        return keys.emplace(std::move(bytes), collator.sortKey(QString::fromUtf8(utf8, size))).first->second;
    }
};

ThreadCollator& current() {
    thread_local ThreadCollator c;
    c.refresh();
    return c;
}

int collate(void*, int sizeA, const void* a, int sizeB, const void* b) {
    ThreadCollator& c = current();
    const QCollatorSortKey& ka = c.key(static_cast<const char*>(a), sizeA);
    const QCollatorSortKey& kb = c.key(static_cast<const char*>(b), sizeB);
    const int r = ka.compare(kb);
    if (r != 0)
        return r;
    // Equal to the collator but different bytes: a fixed order keeps ORDER BY repeatable.
    const int n = qMin(sizeA, sizeB);
    const int bytes = n > 0 ? memcmp(a, b, size_t(n)) : 0;
    // When one text is the start of the other, the shorter comes first.
    return bytes != 0 ? bytes : sizeA - sizeB;
}

QString textArgument(sqlite3_value* v) {
    // The text is fetched before its byte count, because this call may convert the value to UTF-8
    // and the count must belong to the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(v)) : QString();
}

void nameBegins(sqlite3_context* context, int, sqlite3_value** args) {
    // NULL in either argument gives NULL, as with SQL's own comparisons, so a WHERE drops such
    // rows.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, beginsWith(textArgument(args[0]), textArgument(args[1])) ? 1 : 0);
}

} // namespace

QString collate() {
    return QStringLiteral(" COLLATE NAMES");
}

bool isNameColumn(const QString& column) {
    for (const char* name : {"Name", "Bezeichnung", "AdresseBezeichnung"})
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString orderTerm(const QString& column) {
    QString quotedName = column;
    // An embedded quote is doubled, so a"b becomes "a""b" and stays one identifier.
    quotedName.replace(u'"', QLatin1String("\"\""));
    quotedName = u'"' + quotedName + u'"';
    return isNameColumn(column) ? quotedName + collate() : quotedName;
}

void setLocale(const QLocale& locale) {
    {
        QMutexLocker lock(&g_mutex);
        if (g_locale == locale)
            return;
        g_locale = locale;
    }
    // Raised only after the new locale is stored, which is the order refresh relies on.
    ++g_generation;
}

QLocale locale() {
    QMutexLocker lock(&g_mutex);
    return g_locale;
}

int compare(const QString& a, const QString& b) {
    ThreadCollator& c = current();
    const int r = c.collator.compare(a, b);
    // Texts the collator holds equal are ordered by their UTF-16 units, so 0 is left for identical
    // ones.
    return r != 0 ? r : a.compare(b);
}

bool equivalent(const QString& a, const QString& b) {
    return a == b || current().collator.compare(a, b) == 0;
}

QString folded(const QString& text) {
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool beginsWith(const QString& name, const QString& prefix) {
    // Both sides are folded, so "öt" finds "Öttl". No LIKE pattern is involved: a typed % or _
    // stands for itself.
    return folded(name).startsWith(folded(prefix));
}

void registerOn(sqlite3* db) {
    sqlite3_create_collation_v2(db, "NAMES", SQLITE_UTF8, nullptr, &collate, nullptr);
    sqlite3_create_function_v2(db, "NAME_BEGINS", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &nameBegins,
                               nullptr, nullptr, nullptr);
}

} // namespace kvt::nameorder
