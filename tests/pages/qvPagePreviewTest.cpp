// A PDF page's preview, made in the background when the page is added or a
// job is read: its pixels and key, passwords never asked for again, pictures
// of other pages left unread, and nothing of it stored with the job.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include "PageStoreFixture.h"
#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPagePreview.h"
#include "pages/qvRasterGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPagePreviewTestFile {

namespace {

// Sheet i has a black box at its own place: (30 + 100 i, 80), 40 wide.
PdfFixturePage Sheet(int AIndex)
{
    PdfFixturePage p;
    p.Size = QSizeF(600, 300);
    p.Boxes = {QRectF(30 + 100 * AIndex, 80, 40, 40)};
    return p;
}

// The key a plan view computes for the page: its document's bytes, sheet,
// turn and size.
size_t ViewKey(TqvPage* APage)
{
    std::shared_ptr<TqvGraphic> g = APage->GetImage();
    auto* pdf = dynamic_cast<TqvPDFGraphic*>(g.get());
    if (!pdf)
        return 0;
    APage->LoadImageBuffers();
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    pdf->SaveToStream(bytes);
    return PdfPreviewKey(bytes.data(), pdf->Page(), int(pdf->Rotate()), QSize(pdf->Width(), pdf->Height()));
}

// Whether the preview shows sheet AIndex's box and no other.
bool PreviewShowsSheet(const QImage& APreview, int AIndex)
{
    const double f = APreview.width() / 600.0;
    for (int i = 0; i < 4; ++i) {
        const int gray = qGray(APreview.pixel(int((50 + 100 * i) * f), int(100 * f)));
        if ((gray < 64) != (i == AIndex) || (gray > 64 && gray < 240))
            return false;
    }
    return true;
}

// Every file under the folder with a digest of its contents.
QMap<QString, QByteArray> FilesUnder(const QString& AFolder)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(AFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        result.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return result;
}

class PagePreviewTest : public PageStoreFixture
{
protected:
    TqvTreeObject* AddPdf(const QString& AName, int ASheets)
    {
        QList<PdfFixturePage> sheets;
        for (int i = 0; i < ASheets; ++i)
            sheets << Sheet(i);
        const QString file = Data.filePath(AName + QStringLiteral(".pdf"));
        EXPECT_TRUE(MakePdfFixture(file, sheets));
        return CreatePagesFromFile(Store, maIntoBottom, file, false);
    }
};

TEST_F(PagePreviewTest, AddedAndReadPdfPagesGetTheirPreviewInTheBackgroundAndNothingIsStored)
{
    TqvTreeObject* item = AddPdf(QStringLiteral("Plans"), 3);
    ASSERT_NE(item, nullptr);
    Store->SaveTree();
    // Nothing is rendered on the adding thread.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(PageAt(item, i)->HasPreview()) << i;
    const QMap<QString, QByteArray> before = FilesUnder(Root);
    WaitForPagePreviews();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TqvPage* page = PageAt(item, i);
        ASSERT_TRUE(page->HasPreview());
        const QImage preview = page->Preview(ViewKey(page));
        ASSERT_FALSE(preview.isNull());
        EXPECT_EQ(preview.size(), QSize(cPagePreviewSide, cPagePreviewSide / 2));
        EXPECT_TRUE(PreviewShowsSheet(preview, i));
        // Another key (another sheet, turn or document) finds none.
        EXPECT_TRUE(page->Preview(ViewKey(page) + 1).isNull());
    }
    // The previews live in memory only: saving writes what it wrote before.
    Store->SaveTree();
    EXPECT_EQ(FilesUnder(Root), before);

    // The job read again: its PDF pages get their previews anew.
    TqvTreeObject* back = Reopened(QStringLiteral("Plans"));
    ASSERT_NE(back, nullptr);
    back->LoadTree();
    TqvPage* last = PageAt(back, 2);
    ASSERT_NE(last, nullptr);
    WaitForPagePreviews();
    ASSERT_TRUE(last->HasPreview());
    EXPECT_TRUE(PreviewShowsSheet(last->Preview(ViewKey(last)), 2));
    EXPECT_EQ(FilesUnder(Root), before);
}

TEST_F(PagePreviewTest, ATurnedPageGetsAPreviewOfItsTurnedSheet)
{
    TqvPage* page = FirstPageOf(AddPdf(QStringLiteral("Turned"), 1));
    ASSERT_NE(page, nullptr);
    WaitForPagePreviews();
    const size_t plain = ViewKey(page);
    page->ForgetPreview();
    page->SetRotate(rt90);
    QueuePagePreview(page);
    WaitForPagePreviews();
    const size_t turned = ViewKey(page);
    EXPECT_NE(turned, plain);
    const QImage preview = page->Preview(turned);
    ASSERT_FALSE(preview.isNull());
    // Standing: 300 x 600 points.
    EXPECT_EQ(preview.size(), QSize(cPagePreviewSide / 2, cPagePreviewSide));
    EXPECT_TRUE(page->Preview(plain).isNull());
}

TEST_F(PagePreviewTest, OtherPagesAreLeftUnreadAndAProtectedPdfIsNeverAskedForAgain)
{
    // A raster page read from the storage: its picture stays unread.
    TqvRasterGraphic scan(TdxPNGImageClass(), QImage(800, 600, QImage::Format_RGB32));
    ASSERT_NE(AddPage(Store, maIntoBottom, QStringLiteral("Scan"), &scan), nullptr);
    Store->SaveTree();
    auto* read = AsPage(Reopened(QStringLiteral("Scan")));
    ASSERT_NE(read, nullptr);
    read->LoadTree();
    WaitForPagePreviews();
    EXPECT_FALSE(read->HasPreview());
    auto* image = dynamic_cast<TqvImageProperty*>(read->Properties()->ByNameFlat(QStringLiteral("IMAGE")));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->Image());

    // A protected PDF, its password entered once and not saved: the worker
    // opens its copy with the session's password and asks nothing.
    const QString plain = Data.filePath(QStringLiteral("Open.pdf"));
    const QString locked = Data.filePath(QStringLiteral("Locked.pdf"));
    ASSERT_TRUE(MakePdfFixture(plain, {Sheet(0), Sheet(1)}));
    const QString error = EncryptPdfFixture(plain, locked, QStringLiteral("s3cret"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ScriptedDialogService dialogs;
    dialogs.answerPassword(QStringLiteral("s3cret"), /*ASavePassword=*/false);
    TqvTreeObject* item = CreatePagesFromFile(Store, maIntoBottom, locked, false);
    ASSERT_NE(item, nullptr);
    WaitForPagePreviews();
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);
    TqvPage* page = PageAt(item, 1);
    ASSERT_TRUE(page->HasPreview());
    EXPECT_TRUE(PreviewShowsSheet(page->Preview(ViewKey(page)), 1));

    // A document whose password is not known gives no preview (not a white
    // one), and nothing is asked.
    const QString other = Data.filePath(QStringLiteral("Other.pdf"));
    ASSERT_TRUE(EncryptPdfFixture(plain, other, QStringLiteral("unknown")).isEmpty());
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QBuffer bytes;
    bytes.setData(f.readAll());
    bytes.open(QIODevice::ReadOnly);
    TqvPDFGraphic unknown;
    unknown.AutoPromptForPassword = false;
    unknown.LoadFromStream(bytes);
    EXPECT_TRUE(RenderPdfPreview(unknown, QSize(600, 300)).isNull());
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);
}

TEST_F(PagePreviewTest, PagesFreedBeforeOrWhileTheirPreviewIsMadeAreLeftAlone)
{
    // Freed while queued, and freed once the worker has its copy (the first
    // turn of the event loop hands the first page to it).
    for (bool started : {false, true}) {
        SCOPED_TRACE(started);
        TqvTreeObject* item = AddPdf(started ? QStringLiteral("Started") : QStringLiteral("Queued"), 2);
        ASSERT_NE(item, nullptr);
        if (started)
            QCoreApplication::processEvents();
        ASSERT_GT(PagePreviewsPending(), 0);
        LockChanges(true);
        delete item;
        LockChanges(false);
        WaitForPagePreviews();
        EXPECT_EQ(PagePreviewsPending(), 0);
    }
}

} // namespace

} // namespace qvPagePreviewTestFile
