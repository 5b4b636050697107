#include "SqlConnection.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

namespace {

QString newConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("orvanta-service-%1").arg(counter.fetchAndAddRelaxed(1));
}

std::variant<QSqlDatabase, QString> opened(QSqlDatabase database)
{
    if (database.open())
        return database;
    const QString error = database.lastError().text();
    const QString name = database.connectionName();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return error.isEmpty() ? QStringLiteral("the database cannot be opened") : error;
}

} // namespace

namespace SqlConnection {

std::variant<QSqlDatabase, QString> openSqlite(const QString &path)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return QStringLiteral("Qt's SQLite driver is not installed (Debian: libqt6sql6-sqlite).");
    // Created before SQLite opens it, so it is never readable by others.
    QFile file(path);
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), newConnectionName());
    database.setDatabaseName(path);
    // Another server on the same folder may hold the file for a moment.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    return opened(database);
}

std::variant<QSqlDatabase, QString> openPostgres(const QString &url)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's PostgreSQL driver is not installed (Debian: libqt6sql6-psql).");
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || (scheme != QStringLiteral("postgresql") && scheme != QStringLiteral("postgres")))
        return QStringLiteral("the database URL must look like postgresql://user:password@host:5432/name.");
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), newConnectionName());
    QUrlQuery query(parsed);
    database.setHostName(query.hasQueryItem(QStringLiteral("host"))
                             ? query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
                             : parsed.host());
    query.removeAllQueryItems(QStringLiteral("host"));
    if (parsed.port() > 0)
        database.setPort(parsed.port());
    database.setUserName(parsed.userName(QUrl::FullyDecoded));
    database.setPassword(parsed.password(QUrl::FullyDecoded));
    database.setDatabaseName(parsed.path(QUrl::FullyDecoded).mid(1));
    QStringList options;
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        options.append(name + QLatin1Char('=') + value);
    database.setConnectOptions(options.join(QLatin1Char(';')));
    return opened(database);
}

void close(const QString &connectionName)
{
    {
        QSqlDatabase database = QSqlDatabase::database(connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace SqlConnection
