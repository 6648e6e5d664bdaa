#pragma once

#include "reports/engine/Page.h"
#include "reports/engine/Project.h"
#include "reports/engine/Value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kvt::report {

// A field or variable the run that opened the designer has defined, with its value of the first row.
struct DesignName {
    QString name;
    bool variable = false;
    Value value;
};

// What the designer needs from the run that opened it.
class DesignSource {
public:
    virtual ~DesignSource() = default;
    // Fields and variables, as defined for the window (fields first, each sorted by name).
    virtual QList<DesignName> names() const = 0;
    // Tables of the database structure and each table's sort orders ("Column ASC" / "Column DESC").
    virtual QStringList tables() const = 0;
    virtual QStringList sortOrders(const QString& table) const = 0;
    // Whether the project prints the rows of the window's query (a classic or summary list).
    virtual bool overQuery() const = 0;
    // The columns the project's third line may sort its query by.
    virtual QStringList queryColumns(const Project& project) const = 0;
    // Lays the project out over the first `rows` rows of the data into `pages`; false with the reason.
    virtual bool preview(const Project& project, int rows, PageStore& pages, QString* error) = 0;
};

} // namespace kvt::report
