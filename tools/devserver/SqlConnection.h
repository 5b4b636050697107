#pragma once

#include <QSqlDatabase>
#include <QString>

#include <variant>

// Opening and closing the Qt SQL connections of the services. Each call opens a connection of its
// own name, so several stores and tests in one process never share one by accident.
namespace SqlConnection {

// A SQLite file, created readable by its owner only.
std::variant<QSqlDatabase, QString> openSqlite(const QString &path);
// A PostgreSQL database named by a URL: postgresql://user:password@host:port/name, with
// ?host=/socket/folder for a local socket and any other query items as libpq options.
std::variant<QSqlDatabase, QString> openPostgres(const QString &url);
void close(const QString &connectionName);

} // namespace SqlConnection
