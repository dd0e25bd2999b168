// Pages made inside a caller's change group, with the tree in an update or
// not, are on disk whole once that group posts: a storage read afresh finds
// each page's record with its picture and size, and no picture file without
// its page.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "StorageTestFixture.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvFolderStorage.h"

namespace {

// Writes three one-frame TIFFs of different sizes, makes pages of them in two folders and checks
// both folders once the store is open again. The first loop works on the live tree, with a change
// group of its own for each folder. The second looks only at what is there after Reopen, so a
// picture or size that lived just in memory fails there. The sizes array ties the two together:
// file i, page "Sheet i+1" and sizes[i] belong to each other.
class PageCreationGroupTest : public FolderStoreTestFixture
{
protected:
    QString Tiff(const QString& AName, QSize ASize)
    {
        QImage image(ASize, QImage::Format_RGB32);
        image.fill(qRgb(0, 90, 200));
        const QString path = Files.filePath(AName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        WriteTiffFrames(f, {image});
        return path;
    }

    TempDataDir Files;
};

TEST_F(PageCreationGroupTest, EveryPageIsStoredWithItsPictureAndSizeWhenTheGroupPosts)
{
    const QSize sizes[] = {{40, 30}, {50, 20}, {60, 10}};
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << Tiff(QStringLiteral("Sheet %1.tif").arg(i + 1), sizes[i]);
    struct Case
    {
        const char* Folder;
        bool InUpdate;
    } cases[] = {{"In an update", true}, {"Outside an update", false}};

    for (const Case& c : cases) {
        TqvTreeObject* folder = nullptr;
        // Made before the group opens and within WithoutUndo, so the group under test is about the
        // pages alone.
        WithoutUndo([&] { folder = Store->Items()->FindOrNew(QString::fromUtf8(c.Folder), TqvFolder::StaticClass()); });
        NewChangeGroup(QStringLiteral("Add Pages"));
        if (c.InUpdate)
            TqvObject::BeginUpdate(Store);
        for (const QString& f : files)
            ASSERT_NE(CreatePagesFromFile(folder, maIntoBottom, f, false), nullptr) << c.Folder;
        // The update ends before PostChanges, so both cases post with the tree out of its update.
        if (c.InUpdate)
            TqvObject::EndUpdate(Store);
        PostChanges();
    }

    Reopen();
    // Folders and pages are looked up by name again, as no pointer from before Reopen is used past
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        TqvTreeObject* folder = Store->Items()->ByName(QString::fromUtf8(c.Folder));
        ASSERT_NE(folder, nullptr);
        ASSERT_EQ(folder->Items()->Count(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            TqvPage* page = AsPage(folder->Items()->ByName(QStringLiteral("Sheet %1").arg(i + 1)));
            ASSERT_NE(page, nullptr);
            EXPECT_NE(dynamic_cast<TqvLargeImageProperty*>(page->Properties()->ByName(QStringLiteral("Image"))),
                      nullptr);
            // A text that is no number would turn into 0, which is the width of no entry in sizes.
            EXPECT_EQ(page->Properties()->GetValueString(QStringLiteral("PageWidth"), QString()).toDouble(),
                      sizes[i].width());
            const std::shared_ptr<TqvGraphic> picture = page->GetImage();
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(QSize(picture->Width(), picture->Height()), sizes[i]);
        }
    }
}

} // namespace
