#pragma once

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvt::test {

// A private PostgreSQL server for one test executable: a new cluster in a temporary folder, on a
// free port of the loopback address, with trust authentication. As root, the server's programs run
// as the `postgres` user (initdb refuses root), which gets the folder.
class PgCluster {
public:
    ~PgCluster() { stop(); }

    // The newest server programs installed (/usr/lib/postgresql/<version>/bin); empty when none.
    static QString binFolder() {
        QDir lib(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
        for (auto it = versions.crbegin(); it != versions.crend(); ++it)
            if (QFile::exists(lib.filePath(*it + QStringLiteral("/bin/initdb"))))
                return lib.filePath(*it + QStringLiteral("/bin"));
        return {};
    }

    // Creates and starts the cluster; the error is in error() when false.
    bool create() {
        if (binFolder().isEmpty())
            return failed(QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql"));
        if (!m_dir.isValid())
            return failed(QStringLiteral("no temporary folder"));
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (!pw)
                return failed(QStringLiteral("no user postgres to run the server as"));
            if (::chown(m_dir.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
                return failed(QStringLiteral("cannot hand the folder to postgres"));
        }
        // The folder's parents must let the server's user through.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                QFileDevice::ExeOther);
        if (!runServerTool(QStringLiteral("initdb"),
                           {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("postgres"),
                            QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                            QStringLiteral("--no-sync")}))
            return false;
        m_port = freePort();
        if (m_port == 0)
            return failed(QStringLiteral("no free port"));
        return start();
    }

    bool start() {
        const QString options =
            QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=%2 "
                           "-c fsync=off -c max_connections=40")
                .arg(m_port)
                .arg(m_dir.path());
        if (!runServerTool(QStringLiteral("pg_ctl"),
                           {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
                            m_dir.filePath("server.log"), QStringLiteral("-o"), options, QStringLiteral("-w"),
                            QStringLiteral("start")}))
            return false;
        m_running = true;
        return true;
    }

    bool stop() {
        if (!m_running)
            return true;
        m_running = false;
        return runServerTool(QStringLiteral("pg_ctl"),
                             {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("fast"),
                              QStringLiteral("-w"), QStringLiteral("stop")});
    }

    int port() const { return m_port; }
    QString error() const { return m_error; }
    QString url(const QString& database, const QString& user = QStringLiteral("postgres")) const {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user).arg(m_port).arg(database);
    }

private:
    // A port the loopback address has free now: the one the system gives a socket bound to port 0.
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }

    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    bool failed(const QString& why) {
        m_error = why;
        return false;
    }

    bool runServerTool(const QString& tool, const QStringList& arguments) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(m_dir.path());
        const QString program = QDir(binFolder()).filePath(tool);
        if (geteuid() == 0)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                           QStringLiteral("--"), program} +
                                                   arguments);
        else
            p.start(program, arguments);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return failed(tool + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()));
        return true;
    }

    QTemporaryDir m_dir;
    int m_port = 0;
    bool m_running = false;
    QString m_error;
};

// One command on the server; the rows as texts (a NULL as a null QString). An error is returned in
// `error` and gives no rows.
inline QList<QStringList> pgQuery(const QString& url, const QString& sql, QString* error = nullptr) {
    PGconn* c = PQconnectdb(url.toUtf8().constData());
    QList<QStringList> rows;
    if (PQstatus(c) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(c));
        PQfinish(c);
        return rows;
    }
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    if (s == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList row;
            for (int k = 0; k < PQnfields(r); ++k)
                row << (PQgetisnull(r, i, k) ? QString() : QString::fromUtf8(PQgetvalue(r, i, k)));
            rows << row;
        }
    }
    if (error)
        *error = s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK ? QString()
                                                               : QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(c);
    return rows;
}

// The single value of a query ("" when there is none).
inline QString pgValue(const QString& url, const QString& sql) {
    const QList<QStringList> rows = pgQuery(url, sql);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

} // namespace kvt::test
