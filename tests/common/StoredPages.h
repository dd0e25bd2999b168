#pragma once
#include <QMap>
// The pages of a job as the next start reads them: the root is freed and
// built again on the same data folder, and the object loaded whole from the
// disk, so that only what was written shows.
#include <QList>
#include <QSize>
#include <QString>

#include <ostream>

struct StoredPage
{
    QString Name;
    // The size the page's record holds ("PageWidth", "PageHeight").
    QSize RecordSize;
    // The size of the picture read back; empty when the page has none.
    QSize PictureSize;
};

// Restarts the root on ADataFolder and lists every page below the object at
// AObjectPath (a path from the root, as "\Storages\Local\Jobs\Garage"), in
// tree order. Any open job is closed and the change history emptied first.
QList<StoredPage> PagesAfterRestart(const QString& ADataFolder, const QString& AObjectPath);

// Expects the pages below AObjectPath after a restart to be exactly those of
// ASheets (page name -> size), each with its picture and its record's size.
void ExpectStoredPages(const QString& ADataFolder, const QString& AObjectPath, const QMap<QString, QSize>& ASheets);

// Writes a one-frame TIFF of that size (folders made as needed); its path.
QString WriteTiffOfSize(const QString& APath, QSize ASize);

// Sizes print as "W x H" in failure messages.
inline void PrintTo(const QSize& ASize, std::ostream* AOut) { *AOut << ASize.width() << " x " << ASize.height(); }
