#pragma once
// Database access for the database storages and lists: the stored
// connection text (OLE DB style "Name=Value;" pairs) translated to a QtSql
// driver, the table statements per driver, and one open connection with its
// prepared statements.
#include "base/qvExceptions.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Where a connection text leads.
enum TqvDBKind { dbkNone, dbkSQLite, dbkPostgreSQL, dbkODBC };

struct TqvDBTarget
{
    TqvDBKind Kind = dbkNone;
    QString Driver;        // the QtSql driver name
    QString DatabaseName;  // file (SQLite), database (PostgreSQL) or the whole text (ODBC)
    QString Host;
    int Port = -1;
    QString User;
    QString Password;
    // The file or the server, for messages (never a password).
    QString Place;
};

// A failure to reach or read a database; the message names the file or the
// host, never a password.
class EqvDatabaseError : public EqvException
{
public:
    using EqvException::EqvException;
};

// The connection text's "Name=Value" pairs, names upper case without
// blanks; values may be quoted with " or '.
QHash<QString, QString> ParseConnectionString(const QString& AConnectionString);
// "Provider=Microsoft.Jet.OLEDB.4.0" or "Microsoft.ACE.OLEDB.12.0" with
// "Data Source=<file>": a SQLite file. "Host" (or "Server") with "Database":
// PostgreSQL; without a password libpq's password file serves. "Driver=" or
// "DSN=": ODBC, the text passed on unchanged. Anything else: dbkNone.
TqvDBTarget TranslateConnectionString(const QString& AConnectionString);
// The text with the values of Password and PWD written as "***".
QString MaskPassword(const QString& AConnectionString);
// Whether the file begins as a Microsoft Access database does.
bool IsMSAccessFile(const QString& AFileName);
// Creates an empty database file (SQLite) for an "Access database"; true
// when the file exists afterwards.
bool CreateAccessDatabase(const QString& AFileName);

// Column types and statements per driver.
struct TqvDBDialect
{
    QStringList CreateTables;  // Items, Properties, PropertyAttributes
    // The database assigns row ids and QtSql reports them; else the next id
    // is MAX + 1, read inside the writing transaction.
    bool HasLastInsertId = true;
};
const TqvDBDialect& DialectFor(const TqvDBTarget& ATarget);

// One open connection with its prepared statements (reused by their SQL
// text). Closed and removed when destroyed.
class TqvDBConnection
{
public:
    // Opens the connection; raises EqvDatabaseError naming the file or host.
    // AReadOnly opens it for reading only where the driver allows it.
    TqvDBConnection(const QString& AConnectionString, bool AReadOnly = false);
    ~TqvDBConnection();
    TqvDBConnection(const TqvDBConnection&) = delete;
    TqvDBConnection& operator=(const TqvDBConnection&) = delete;

    const QString& ConnectionString() const { return FConnectionString; }
    const TqvDBTarget& Target() const { return FTarget; }
    const TqvDBDialect& Dialect() const { return DialectFor(FTarget); }
    QSqlDatabase Database() const { return QSqlDatabase::database(FName, false); }
    // The prepared statement for the SQL text (bound values cleared);
    // raises (and logs) when it cannot be prepared.
    QSqlQuery& Prepared(const QString& ASQL);
    // Runs a prepared statement with the values bound in order; raises and
    // logs "Error in query:" with the SQL on failure.
    QSqlQuery& Exec(const QString& ASQL, const QVariantList& AValues = {});
    // Runs a statement without preparing it (table definitions, which
    // PostgreSQL does not prepare); it takes no values. Raises and logs as
    // Exec.
    void ExecDirect(const QString& ASQL);
    // Table names without case, system tables left out.
    QStringList Tables() const;
    bool HasTables(const QStringList& ANames) const;
    // Column names of a table, upper case.
    QStringList Columns(const QString& ATable) const;
    // Transactions nest: a Begin inside an open transaction sets a
    // savepoint, which its Commit releases and its Rollback returns to; only
    // the outermost Commit makes the writes visible.
    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FDepth > 0; }
    // Runs AWork in one transaction: committed when it returns, rolled back
    // when it raises (the failure goes on to the caller).
    void InTransaction(const std::function<void()>& AWork);

private:
    QString FConnectionString;
    TqvDBTarget FTarget;
    QString FName;
    QHash<QString, QSqlQuery> FPrepared;
    int FDepth = 0;
};

// Writes "Error in query: \r\n" + SQL (and the driver's message) to the action
// log and raises EqvDatabaseError.
[[noreturn]] void RaiseQueryError(const QString& ASQL, const QString& ADriverMessage);
