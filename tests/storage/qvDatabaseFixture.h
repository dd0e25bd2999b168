#pragma once
// Real databases for the database storage and list tests: a SQLite file in a
// temporary folder, a fresh database on the PostgreSQL server that
// scripts/test starts (QV_TEST_PGHOST, QV_TEST_PGPORT, QV_TEST_PGUSER), or
// the SQLite file through Debian's SQLite ODBC driver.
#include "TempDataDir.h"
#include "storage/qvDBConnection.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

enum class DbBackend { SQLite, PostgreSQL, ODBC };

inline const char* BackendName(DbBackend ABackend)
{
    switch (ABackend) {
    case DbBackend::SQLite:
        return "SQLite";
    case DbBackend::PostgreSQL:
        return "PostgreSQL";
    default:
        return "ODBC";
    }
}

// One empty database of the backend; dropped (PostgreSQL) or removed with
// its folder when the test ends.
class TestDatabase
{
public:
    // Empty when the backend is not at hand; AWhy says why.
    bool Create(DbBackend ABackend, const TempDataDir& AFolder, QString& AWhy)
    {
        FBackend = ABackend;
        if (ABackend != DbBackend::PostgreSQL) {
            FFile = AFolder.filePath(QStringLiteral("jobs.db"));
            if (!CreateAccessDatabase(FFile)) {
                AWhy = QStringLiteral("cannot create ") + FFile;
                return false;
            }
            ConnectionString = ABackend == DbBackend::SQLite
                                   ? QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + FFile +
                                         QStringLiteral(";Persist Security Info=False;")
                                   : QStringLiteral("Driver=SQLite3;Database=") + FFile;
            if (ABackend == DbBackend::ODBC && !QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) {
                AWhy = QStringLiteral("the QODBC driver is not installed");
                return false;
            }
            return true;
        }
        const QString host = qEnvironmentVariable("QV_TEST_PGHOST");
        if (host.isEmpty()) {
            AWhy = QStringLiteral("no PostgreSQL server (QV_TEST_PGHOST is not set)");
            return false;
        }
        FServer = QStringLiteral("Host=") + host + QStringLiteral(";Port=") + qEnvironmentVariable("QV_TEST_PGPORT") +
                  QStringLiteral(";User ID=") + qEnvironmentVariable("QV_TEST_PGUSER", QStringLiteral("qvtest")) +
                  QStringLiteral(";Database=");
        FDatabase = QStringLiteral("qvt_") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            TqvDBConnection admin(FServer + QStringLiteral("postgres"));
            admin.ExecDirect(QStringLiteral("CREATE DATABASE ") + FDatabase);
        } catch (const EqvException& e) {
            AWhy = e.Message();
            FDatabase.clear();
            return false;
        }
        ConnectionString = FServer + FDatabase;
        return true;
    }
    ~TestDatabase()
    {
        if (FDatabase.isEmpty())
            return;
        try {
            TqvDBConnection admin(FServer + QStringLiteral("postgres"));
            admin.ExecDirect(QStringLiteral("DROP DATABASE IF EXISTS ") + FDatabase + QStringLiteral(" WITH (FORCE)"));
        } catch (const EqvException&) {
        }
    }
    // Skips the test when the backend is missing, except where the tests
    // require it (scripts/test, CI): then the test fails.
    static bool Required()
    {
        return !qEnvironmentVariableIsEmpty("QV_TEST_REQUIRE_PG") || !qEnvironmentVariableIsEmpty("CI");
    }

    QString ConnectionString;
    const QString& File() const { return FFile; }

private:
    DbBackend FBackend = DbBackend::SQLite;
    QString FFile;
    QString FServer;
    QString FDatabase;
};

// PostgreSQL cases that did not run: counted, and named in one line at the
// end of the run ("PostgreSQL cases skipped: ..."), so that a run without a
// server never reads as a run that tested PostgreSQL.
class PostgresSkipReport : public ::testing::Environment
{
public:
    static void Note(const QString& AWhy)
    {
        ++Skipped();
        if (Why().isEmpty())
            Why() = AWhy;
    }
    void TearDown() override
    {
        if (Skipped() > 0)
            std::printf("PostgreSQL cases skipped: %d (%s); set QV_TEST_PGHOST or run scripts/test.\n", Skipped(),
                        qPrintable(Why()));
    }

private:
    static int& Skipped()
    {
        static int n = 0;
        return n;
    }
    static QString& Why()
    {
        static QString why;
        return why;
    }
};
inline const bool PostgresSkipReportInstalled =
    (::testing::AddGlobalTestEnvironment(new PostgresSkipReport), true);

// In a fixture's SetUp: opens the backend's database, else fails the test
// (PostgreSQL where the run requires it) or skips it, a PostgreSQL case
// being counted in the end-of-run line.
#define QV_OPEN_TEST_DATABASE(ADb, ABackend, AFolder)                                                         \
    do {                                                                                                      \
        QString qvWhy_;                                                                                       \
        if (!(ADb).Create((ABackend), (AFolder), qvWhy_)) {                                                   \
            if ((ABackend) == DbBackend::PostgreSQL && TestDatabase::Required())                              \
                FAIL() << qvWhy_.toStdString();                                                               \
            if ((ABackend) == DbBackend::PostgreSQL)                                                          \
                PostgresSkipReport::Note(qvWhy_);                                                             \
            GTEST_SKIP() << qvWhy_.toStdString();                                                             \
        }                                                                                                     \
    } while (false)

// Reads rows straight from the database, beside the storage under test.
class DbProbe
{
public:
    explicit DbProbe(const QString& AConnectionString) : FConnection(AConnectionString) {}
    // The first column of each row.
    QVariantList Column(const QString& ASQL, const QVariantList& AValues = {})
    {
        QVariantList out;
        QSqlQuery& q = FConnection.Exec(ASQL, AValues);
        while (q.next())
            out << q.value(0);
        q.finish();
        return out;
    }
    QVariant One(const QString& ASQL, const QVariantList& AValues = {})
    {
        const QVariantList c = Column(ASQL, AValues);
        return c.isEmpty() ? QVariant() : c.first();
    }
    int Count(const QString& ASQL, const QVariantList& AValues = {}) { return One(ASQL, AValues).toInt(); }
    void Exec(const QString& ASQL, const QVariantList& AValues = {}) { FConnection.Exec(ASQL, AValues).finish(); }
    TqvDBConnection& Connection() { return FConnection; }

private:
    TqvDBConnection FConnection;
};
