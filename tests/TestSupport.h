#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace kvt::test {

// The build's program folder with the generated templates and catalogue.
inline QString shippedDir() {
    return qEnvironmentVariable("KVT_PROGRAM_DIR");
}

// A fresh station folder with the shipped kvt420.neu, kvt420.dat and texte.mdb.
class StationFolder {
public:
    StationFolder() {
        for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
            QFile::copy(QDir(shippedDir()).filePath(QString::fromLatin1(name)),
                        path(QString::fromLatin1(name)));
    }
    QString path() const { return m_dir.path(); }
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace kvt::test
