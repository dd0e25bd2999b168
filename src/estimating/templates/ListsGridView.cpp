/*
 * Packs a grid's column layout into a byte array and unpacks it again, and opens a named SQLite
 * connection for editing one table. Encode and Decode must handle the same fields in the same
 * order, because the stream carries no field names. OpenListTableConnection tests the target and
 * its driver before it opens anything, then keeps the connection only when the table is found.
 */
#include "estimating/templates/ListsGridView.h"

#include "storage/qvADOList.h"
#include "storage/qvDBConnection.h"

#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>

namespace {
// "QVGV" and the layout's version.
constexpr quint32 cMagic = 0x51564756;
constexpr quint16 cVersion = 1;
int gEditConnections = 0;
} // namespace

QByteArray TqvListsGridView::Encode() const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // Pinned to the same value in Decode, so that a build with a newer Qt still reads bytes stored
    // earlier.
    s.setVersion(QDataStream::Qt_6_0);
    s << cMagic << cVersion << qint32(Columns.size());
    for (const TColumn& c : Columns)
        s << c.Field << qint32(c.VisualIndex) << qint32(c.Width) << c.Filter << qint32(c.Summary);
    return bytes;
}

bool TqvListsGridView::Decode(const QByteArray& AData)
{
    QDataStream s(AData);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    s >> magic >> version >> count;
    // Empty or short input fails here through the stream status. The limits on count are tested
    // before the loop relies on it.
    if (s.status() != QDataStream::Ok || magic != cMagic || version != cVersion || count < 0 || count > 10000)
        return false;
    // Gathered apart from Columns, so data that breaks off halfway leaves the current layout
    // untouched.
    QList<TColumn> columns;
    for (int i = 0; i < count; ++i) {
        TColumn c;
        qint32 visual = 0, width = 0, summary = 0;
        s >> c.Field >> visual >> width >> c.Filter >> summary;
        c.VisualIndex = visual;
        c.Width = width;
        c.Summary = summary;
        columns << c;
    }
    if (s.status() != QDataStream::Ok)
        return false;
    Columns = columns;
    return true;
}

QString OpenListTableConnection(TqvMSAccessListStorage* AStorage, const QString& AListName,
                                QString& AConnectionName, QSqlDatabase& ADatabase)
{
    AConnectionName.clear();
    if (!AStorage)
        return QString();
    const TqvDBTarget target = TranslateConnectionString(AStorage->ConnectionString());
    if (target.Kind != dbkSQLite || !QFileInfo(target.DatabaseName).isFile() || IsMSAccessFile(target.DatabaseName) ||
        !QSqlDatabase::isDriverAvailable(target.Driver))
        return QString();
    // The counter gives each attempt its own name, since adding a connection under a name in use
    // would replace the older one.
    const QString name = QStringLiteral("qvlistedit-") + QString::number(++gEditConnections);
    QString table;
    {
        // The inner block destroys this handle before removeDatabase below, which needs the
        // connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(target.Driver, name);
        db.setDatabaseName(target.DatabaseName);
        // No journal mode is set: a connection that only reads leaves the
        // file as it was.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        // SQLite can open a file that is no database; the table list then comes back empty and the
        // attempt ends like a missing table.
        if (db.open())
            for (const QString& t : db.tables(QSql::Tables))
                if (t.compare(AListName, Qt::CaseInsensitive) == 0)
                    table = t;
        if (table.isEmpty())
            db.close();
    }
    if (table.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        return QString();
    }
    AConnectionName = name;
    // The connection is already open, so false just fetches the handle without opening it again.
    ADatabase = QSqlDatabase::database(name, false);
    return table;
}
