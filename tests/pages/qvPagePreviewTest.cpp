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
#include <QRegularExpression>
#include <unistd.h>

#include "PageStoreFixture.h"
#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberProperty.h"
#include "model/qvSettings.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPagePreview.h"
#include "pages/qvPagePreviewCache.h"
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

// The process's resident bytes, as the kernel counts them.
qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

// The bytes of deleted temporary buffer files the process has mapped: the
// temporary disk its pictures use.
qint64 MappedTempFileBytes()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression line(QStringLiteral("^([0-9a-f]+)-([0-9a-f]+) .*/qvbuffer\\w+ \\(deleted\\)$"));
    qint64 bytes = 0;
    for (const QByteArray& l : maps.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(l));
        if (m.hasMatch())
            bytes += m.captured(2).toLongLong(nullptr, 16) - m.captured(1).toLongLong(nullptr, 16);
    }
    return bytes;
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

// A job of thousands of PDF pages: previews are made in idle time only while
// the budget has room, the pages shown and those beside them get theirs
// in place of those shown least recently, and a preview that went is made
// again when its page shows. Memory and temporary disk stay within the
// budget throughout (a small one here, so that the pass is short).
TEST_F(PagePreviewTest, AJobOfThousandsOfPagesKeepsItsPreviewsWithinTheBudget)
{
    constexpr int pages = 2000;
    constexpr int budgetMB = 32;
    std::unique_ptr<TqvSettings> config(TqvTreeObject::New<TqvSettings>(nullptr));
    struct TRestore
    {
        TqvSettings* Before = Settings();
        ~TRestore() { SetSettings(Before); }
    } restore;
    SetSettings(config.get());
    config->Properties()->SetValue(QStringLiteral("PreviewCacheMB"), Value(int32_t(budgetMB)),
                                   TqvNumberProperty::StaticClass());
    ASSERT_TRUE(config->ImageOptimize_UseTempFile());
    TqvPagePreviewCache& cache = PagePreviewCache();
    ASSERT_EQ(cache.Budget(), qint64(budgetMB) << 20);

    QList<PdfFixturePage> sheets;
    for (int i = 0; i < pages; ++i)
        sheets << Sheet(i % 4);
    const QString file = Data.filePath(QStringLiteral("Tower.pdf"));
    ASSERT_TRUE(MakePdfFixture(file, sheets));
    TqvTreeObject* item = CreatePagesFromFile(Store, maIntoBottom, file, false);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->Items()->Count(), pages);
    const qint64 residentBefore = ResidentBytes();
    ASSERT_GT(residentBefore, 0);
    // Room for the heap's own keep: AddressSanitizer holds freed blocks back
    // (256 MB by default), which the process's resident size shows too.
#if defined(__SANITIZE_ADDRESS__)
    const qint64 slack = 512LL << 20;
#else
    const qint64 slack = 96LL << 20;
#endif

    // The idle pass ends once the budget is nearly full: a preview of a
    // 600 x 300 sheet is 1024 x 512 pixels, 2 MB.
    WaitForPagePreviews();
    const qint64 previewBytes = qint64(cPagePreviewSide) * (cPagePreviewSide / 2) * 4;
    auto withPreview = [&] {
        QList<int> r;
        for (int i = 0; i < pages; ++i)
            if (PageAt(item, i)->HasPreview())
                r << i;
        return r;
    };
    const QList<int> idle = withPreview();
    ASSERT_FALSE(idle.isEmpty());
    EXPECT_EQ(qint64(idle.size()) * previewBytes, cache.Bytes());
    EXPECT_LE(cache.Bytes(), cache.Budget());
    EXPECT_EQ(idle.first(), 0);
    // What the kernel sees: the temporary files are the cache's, and the
    // process grew by little more than the budget (not by a preview a page).
    EXPECT_EQ(MappedTempFileBytes(), cache.TempFileBytes());
    EXPECT_LE(cache.TempFileBytes(), cache.Budget());
    EXPECT_LT(ResidentBytes() - residentBefore, cache.Budget() + slack);

    // Page 1500 shows: it and the two pages on either side get previews, for
    // which the pages shown least recently (the first made) give theirs up.
    TqvPage* far = PageAt(item, 1500);
    QueuePagePreviewsNear(far);
    WaitForPagePreviews();
    const QList<int> shown = withPreview();
    for (int i = 1498; i <= 1502; ++i)
        EXPECT_TRUE(shown.contains(i)) << i;
    EXPECT_FALSE(shown.contains(0));
    EXPECT_TRUE(shown.contains(idle.last()));
    EXPECT_LE(cache.Bytes(), cache.Budget());
    EXPECT_EQ(MappedTempFileBytes(), cache.TempFileBytes());
    EXPECT_TRUE(PreviewShowsSheet(far->Preview(ViewKey(far)), 1500 % 4));

    // Page 0 shows again: its preview is made again, of its own sheet.
    TqvPage* first = PageAt(item, 0);
    QueuePagePreviewsNear(first);
    WaitForPagePreviews();
    ASSERT_TRUE(first->HasPreview());
    EXPECT_TRUE(PreviewShowsSheet(first->Preview(ViewKey(first)), 0));
    EXPECT_TRUE(PageAt(item, 1500)->HasPreview());
    EXPECT_LE(cache.Bytes(), cache.Budget());
    EXPECT_LT(ResidentBytes() - residentBefore, cache.Budget() + slack);

    // Freed pages leave nothing in the cache or on disk.
    LockChanges(true);
    delete item;
    LockChanges(false);
    EXPECT_EQ(cache.Bytes(), 0);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(MappedTempFileBytes(), 0);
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
