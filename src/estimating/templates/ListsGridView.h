#pragma once
// What the lists work area keeps of a database list's grid in the list's
// stream property "ViewData" (column order, widths, filter texts and
// summaries), and the writable connection on which a table of a
// database-file list storage is edited.
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class TqvMSAccessListStorage;

struct TqvListsGridView
{
    struct TColumn
    {
        QString Field;
        int VisualIndex = 0;
        int Width = 0;
        QString Filter;
        // A footer summary kind (0: none).
        int Summary = 0;
    };
    QList<TColumn> Columns;

    QByteArray Encode() const;
    // False (and nothing read) when the bytes are not a stored view.
    bool Decode(const QByteArray& AData);
};

// Opens a writable connection of its own on the storage's database file
// for editing the table named like the list (the name is looked up in the
// file's table list, never taken from the list's SQL). Returns the table's
// name as the file spells it, or empty when the storage has no such table,
// its file is not a database that can be edited here or cannot be opened
// (AConnectionName then stays empty). The caller removes the connection.
QString OpenListTableConnection(TqvMSAccessListStorage* AStorage, const QString& AListName,
                                QString& AConnectionName, QSqlDatabase& ADatabase);
