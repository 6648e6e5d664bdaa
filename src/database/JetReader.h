#pragma once

#include "database/TableSource.h"

#include <memory>
#include <stdexcept>

namespace kvt {

// Thrown when a Jet file cannot be opened or read; the text names the reason.
class JetError : public std::runtime_error {
public:
    explicit JetError(const QString& reason) : std::runtime_error(reason.toStdString()), m_reason(reason) {}
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// Reads the user tables of a Jet 4 (Access 2000 … 2003) file through libmdb. The file is opened
// read-only and never changed. Jet 4 database passwords are not enforced by the file format, so a
// password-protected file reads like any other.
class JetReader : public TableSource {
public:
    // Throws JetError for a missing, damaged, non-Jet or newer (ACCDB) file.
    explicit JetReader(const QString& path);
    ~JetReader() override;

    QStringList tableNames() override;
    QList<SourceColumn> columns(const QString& table) override;
    void readRows(const QString& table, const std::function<void(const SourceRow&)>& row) override;

    // Days since 1899-12-30 as Jet stores them, the time as the unsigned fraction of the day.
    static QDateTime dateFromJet(double serial);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace kvt
