/*
 * Checks page storage by a round trip through the disk instead of looking at objects still in
 * memory. PagesAfterRestart replaces the global root, loads the object and walks its tree, noting
 * for each page the recorded size and the size of the decoded picture. ExpectStoredPages compares
 * both with the sizes a test expects, and WriteTiffOfSize makes input pictures of a known size.
 */
#include "StoredPages.h"

#include <gtest/gtest.h>

#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {
// A fraction is cut, so "612.7" gives 612. Text that is no number gives -1, which cannot pass for
// a real size.
int StoredPagesNumber(TqvPage* APage, const QString& AName)
{
    bool ok = false;
    const double n = APage->Properties()->GetValueString(AName, QString()).toDouble(&ok);
    return ok ? int(n) : -1;
}

// Lists a page before its children and goes on below it, so nested pages are found too.
void StoredPagesBelow(TqvTreeObject* AObject, QList<StoredPage>& AList)
{
    if (TqvPage* page = AsPage(AObject)) {
        StoredPage p;
        p.Name = page->GetName();
        p.RecordSize = QSize(StoredPagesNumber(page, QStringLiteral("PageWidth")),
                             StoredPagesNumber(page, QStringLiteral("PageHeight")));
        // The picture is loaded before it is asked for; without one, PictureSize keeps its invalid
        // default.
        page->LoadImageBuffers();
        if (std::shared_ptr<TqvGraphic> g = page->GetImage())
            p.PictureSize = QSize(g->Width(), g->Height());
        AList << p;
    }
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        StoredPagesBelow(AObject->Items()->GetItem(i), AList);
}
} // namespace

QList<StoredPage> PagesAfterRestart(const QString& ADataFolder, const QString& AObjectPath)
{
    if (Job() && Job()->LinkedObject())
        Job()->Close();
    PostChanges();
    ResetChangeGroups();
    // The job, the pending changes and the history are dealt with while the old root still exists.
    // Pointers into the old tree must not be used after this.
    FinalizeRoot();
    InitializeRoot(ADataFolder);
    QList<StoredPage> r;
    TqvTreeObject* o = RootObject() ? RootObject()->FindObject(AObjectPath) : nullptr;
    // An unknown path gives the same empty list as an object without pages.
    if (!o)
        return r;
    o->LoadTree();
    StoredPagesBelow(o, r);
    return r;
}

QString WriteTiffOfSize(const QString& APath, QSize ASize)
{
    QDir().mkpath(QFileInfo(APath).path());
    QImage image(ASize, QImage::Format_RGB32);
    image.fill(qRgb(30, 60, 220));
    QFile f(APath);
    // An empty path tells the caller that the file could not be opened.
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    WriteTiffFrames(f, {image});
    return APath;
}

void ExpectStoredPages(const QString& ADataFolder, const QString& AObjectPath, const QMap<QString, QSize>& ASheets)
{
    const QList<StoredPage> pages = PagesAfterRestart(ADataFolder, AObjectPath);
    // A fatal check leaves only this function; the calling test goes on.
    ASSERT_EQ(pages.size(), ASheets.size());
    for (const StoredPage& p : pages) {
        SCOPED_TRACE(p.Name.toStdString());
        ASSERT_TRUE(ASheets.contains(p.Name));
        // For a sheet of 40 x 30, the picture and the record must each give 40 x 30, so a mismatch
        // shows which of them is wrong.
        EXPECT_EQ(p.PictureSize, ASheets.value(p.Name));
        EXPECT_EQ(p.RecordSize, ASheets.value(p.Name));
    }
}
